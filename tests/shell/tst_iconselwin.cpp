// The icon chooser: every image with its number, the current icon selected,
// and only a double click on an image choosing it.

#include "resources/builtin.h"
#include "shell/iconselwin.h"

#include <QListWidget>
#include <QTest>

using namespace Qt::StringLiterals;

// Gives each test a new TIconSelWin filled from the shared TImageList and checks what its list
// holds and which input closes it. init() leaves the chooser hidden; tests that send input call
// showChooser() first, because item positions and the window handle are needed then. Double clicks
// go to the window at a point mapped from the list's viewport, keys straight to the list. The
// outcome is read from isVisible(), result() and SelectedImage().
class TestIconSelWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsEveryImage();
    void currentIconSelected();
    void doubleClickOnImageChooses();
    void otherInputDoesNotClose_data();
    void otherInputDoesNotClose();

private:
    void showChooser();
    QPoint emptyPoint() const;
    // A double click as the window system delivers it (press, release, press
    // and double click), at a point of the list's viewport.
    void doubleClick(const QPoint &pos);

    TIconSelWin *m_chooser = nullptr;
};

void TestIconSelWin::init()
{
    m_chooser = new TIconSelWin;
    m_chooser->LoadImages(TImageList::instance());
}

void TestIconSelWin::cleanup()
{
    delete m_chooser;
}

void TestIconSelWin::showChooser()
{
    m_chooser->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_chooser));
}

QPoint TestIconSelWin::emptyPoint() const
{
    // Some point of the list that holds no item.
    QListWidget *list = m_chooser->TntListView1;
    const QRect area = list->viewport()->rect();
    // Searches from the bottom right corner in steps of 4 pixels, where a list is likeliest to be
    // free. Both loops stop before 0, so a point that was found is never (0, 0), and the null
    // point returned at the end can only mean that there was none.
    for (int x = area.right() - 1; x > 0; x -= 4)
        for (int y = area.bottom() - 1; y > 0; y -= 4)
            if (!list->indexAt(QPoint(x, y)).isValid())
                return QPoint(x, y);
    return {};
}

void TestIconSelWin::doubleClick(const QPoint &pos)
{
    // The event goes to the window, so the point has to be in the window's coordinates and not the
    // viewport's.
    const QPoint inWindow = m_chooser->TntListView1->viewport()->mapTo(m_chooser, pos);
    QTest::mouseDClick(m_chooser->windowHandle(), Qt::LeftButton, {}, inWindow);
}

void TestIconSelWin::listsEveryImage()
{
    QCOMPARE(m_chooser->windowTitle(), u"Select icon"_s);
    QListWidget *list = m_chooser->TntListView1;
    QCOMPARE(list->objectName(), u"TntListView1"_s);
    QCOMPARE(list->viewMode(), QListView::ListMode);
    QCOMPARE(list->count(), 67);
    for (int i = 0; i < list->count(); ++i) {
        QCOMPARE(list->item(i)->text(), QString::number(i));
        // Compared as images, since QPixmap has no comparison by content.
        QCOMPARE(list->item(i)->icon().pixmap(16, 16).toImage(),
                 TImageList::instance().image(i).toImage());
    }
    // Loading selects nothing, and -1 stands for no selection.
    QCOMPARE(m_chooser->SelectedImage(), -1);
}

void TestIconSelWin::currentIconSelected()
{
    m_chooser->SelectImage(7);
    showChooser();
    QCOMPARE(m_chooser->SelectedImage(), 7);
    QVERIFY(m_chooser->TntListView1->item(7)->isSelected());
    QCOMPARE(m_chooser->TntListView1->selectedItems().size(), 1);
}

void TestIconSelWin::doubleClickOnImageChooses()
{
    m_chooser->SelectImage(7);
    showChooser();
    QListWidget *list = m_chooser->TntListView1;
    const QRect itemRect = list->visualItemRect(list->item(12));
    // An item scrolled out of view would put the click outside the viewport.
    QVERIFY(list->viewport()->rect().contains(itemRect.center()));
    doubleClick(itemRect.center());
    QTRY_VERIFY(!m_chooser->isVisible());
    QCOMPARE(m_chooser->result(), int(QDialog::Accepted));
    // 7 was selected before, so 12 can only come from the double click.
    QCOMPARE(m_chooser->SelectedImage(), 12);
}

void TestIconSelWin::otherInputDoesNotClose_data()
{
    // 0 marks the row that double clicks; the others hold the key to press.
    QTest::addColumn<int>("key");
    QTest::newRow("double click on empty space") << 0;
    // QDialog closes on Esc by default, so the chooser has to hold that back.
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

void TestIconSelWin::otherInputDoesNotClose()
{
    QFETCH(int, key);
    m_chooser->SelectImage(7);
    showChooser();
    m_chooser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_chooser));
    if (key == 0) {
        const QPoint empty = emptyPoint();
        QVERIFY(!empty.isNull());
        doubleClick(empty);
    } else {
        QTest::keyClick(m_chooser->TntListView1, Qt::Key(key));
    }
    QCoreApplication::processEvents();
    QVERIFY(m_chooser->isVisible());
    // A dialog that has not finished also reports Rejected, which is 0, so isVisible() above is
    // what shows that it stayed open.
    QCOMPARE(m_chooser->result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestIconSelWin)
#include "tst_iconselwin.moc"
