#pragma once

#include "web/browsercontrol.h"

#include <QDialog>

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

    // Runs the dialog; true with user and password filled in on OK.
    static bool Ask(QWidget *parent, const IBrowserEvents::LoginRequest &request, QString &user,
                    QString &password);

    QLabel *lblSite = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
};
