#pragma once

#include <QDialog>

class QListWidget;
class TImageList;

// "Select icon": a small modal window listing every image of an image list with
// its number. A double click on an image closes it with Accepted; nothing else
// does, so closing it any other way leaves the icon as it was.
class TIconSelWin : public QDialog
{
    Q_OBJECT
public:
    explicit TIconSelWin(QWidget *parent = nullptr);

    // Lists one item per image: item i shows image i, captioned i.
    void LoadImages(const TImageList &images);
    // Selects the item of an image without scrolling to it; -1 selects none.
    void SelectImage(int index);
    // The image of the selected item, or -1.
    int SelectedImage() const;

    void ListView1DblClick();

    QListWidget *TntListView1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
