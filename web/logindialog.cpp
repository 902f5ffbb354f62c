#include "web/logindialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TLoginDialog::TLoginDialog(const IBrowserEvents::LoginRequest &request, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"LoginDialog"_s);
    setWindowTitle(u"Log in"_s);
    auto *layout = new QVBoxLayout(this);
    QString text = request.proxy ? u"The proxy %1 asks for a user name and a password."_s.arg(request.site)
                                 : u"The site %1 asks for a user name and a password."_s.arg(request.site);
    if (!request.realm.isEmpty())
        text += u"\nRealm: "_s + request.realm;
    lblSite = new QLabel(text, this);
    lblSite->setObjectName(u"lblSite"_s);
    // The realm is the server's text: show it as it is, never as markup.
    lblSite->setTextFormat(Qt::PlainText);
    lblSite->setWordWrap(true);
    layout->addWidget(lblSite);

    auto *form = new QFormLayout;
    edtUser = new QLineEdit(this);
    edtUser->setObjectName(u"edtUser"_s);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(u"edtPassword"_s);
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(u"User name:"_s, edtUser);
    form->addRow(u"Password:"_s, edtPassword);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"buttons"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    edtUser->setFocus();
}

QString TLoginDialog::user() const { return edtUser->text(); }

QString TLoginDialog::password() const { return edtPassword->text(); }

bool TLoginDialog::Ask(QWidget *parent, const IBrowserEvents::LoginRequest &request, QString &user,
                       QString &password, QPointer<TLoginDialog> *running)
{
    // The engine needs the answer before its request returns, so the dialog
    // runs here, in a loop of its own; it blocks only its own window. The
    // parent may go while it runs.
    QPointer<TLoginDialog> dialog = new TLoginDialog(request, parent ? parent->window() : nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    if (running)
        *running = dialog;
    const bool ok = dialog->exec() == QDialog::Accepted && dialog;
    if (ok) {
        user = dialog->user();
        password = dialog->password();
    }
    delete dialog;
    return ok;
}
