#pragma once

#include "web/browsercontrol.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;

// Asks for a user name and a password for a site (or a proxy) that wants
// them, naming the site and its realm. The password lives in the dialog's
// field only until the dialog is gone; nothing keeps or logs it.
class TLoginDialog : public QDialog
{
    Q_OBJECT
public:
    TLoginDialog(const IBrowserEvents::LoginRequest &request, QWidget *parent = nullptr);

    QString user() const;
    QString password() const;

    // Runs the dialog, modal to parent's window only (the other windows go
    // on working), in a loop of its own: the engine needs the answer before
    // its request returns; true with user and password filled in on OK. The dialog
    // is in *running while it runs, for whoever must close it early; false
    // when it was closed so, or when parent went away.
    static bool Ask(QWidget *parent, const IBrowserEvents::LoginRequest &request, QString &user,
                    QString &password, QPointer<TLoginDialog> *running = nullptr);

    QLabel *lblSite = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
};
