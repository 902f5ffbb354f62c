#include "shell/iconselwin.h"

#include "resources/builtin.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TIconSelWin::TIconSelWin(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"IconSelWin"_s);
    setWindowTitle(u"Select icon"_s);
    resize(228, 244);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TntListView1 = new QListWidget(this);
    TntListView1->setObjectName(u"TntListView1"_s);
    // List style: small images with their numbers, in columns.
    TntListView1->setViewMode(QListView::ListMode);
    TntListView1->setFlow(QListView::TopToBottom);
    TntListView1->setWrapping(true);
    TntListView1->setResizeMode(QListView::Adjust);
    TntListView1->setIconSize(QSize(16, 16));
    TntListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TntListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(TntListView1);

    // Only a double click on an item is a choice; one on empty space is not.
    connect(TntListView1, &QListWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
}

void TIconSelWin::LoadImages(const TImageList &images)
{
    TntListView1->clear();
    for (int i = 0; i < TImageList::Count; ++i)
        new QListWidgetItem(QIcon(images.image(i)), QString::number(i), TntListView1);
}

void TIconSelWin::SelectImage(int index)
{
    QListWidgetItem *item = TntListView1->item(index);
    TntListView1->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
}

int TIconSelWin::SelectedImage() const
{
    const QList<QListWidgetItem *> selected = TntListView1->selectedItems();
    return selected.isEmpty() ? -1 : TntListView1->row(selected.first());
}

void TIconSelWin::ListView1DblClick()
{
    if (SelectedImage() >= 0)
        accept();
}

void TIconSelWin::keyPressEvent(QKeyEvent *event)
{
    // Neither Esc nor Enter closes the chooser: only a double click chooses,
    // and the window's close button cancels.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
