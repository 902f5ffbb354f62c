#pragma once

#include "shell/settings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// The settings dialog: start page, web search, live browser instances,
// downloads, page texts, spell checking, and clearing what sites keep. It
// shows the settings as the file holds them; OK writes the file and puts
// what the user changed into effect at once, in every window (a command-line
// option of this start gives way to a setting the user changes here).
class TSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // path: the settings file; siteDataKept: whether this process holds the
    // sites' kept data, which only then can be cleared.
    TSettingsDialog(const QString &path, bool siteDataKept, QWidget *parent = nullptr);

    // The settings as the dialog's controls stand.
    TSettings Settings() const;
    // What the file held when the dialog opened.
    const TSettings &Loaded() const { return m_loaded; }

    // Asks the user a yes-or-no question, modal to parent's window without a
    // loop of its own (TMainWin::OpenDialog); confirmed runs on Yes, never
    // once the question has gone with its parent. Tests answer without a
    // dialog.
    using Confirmer = std::function<void(QWidget *parent, const QString &text,
                                         std::function<void()> confirmed)>;
    static Confirmer Confirm;
    // Asks for a folder, starting in start, as TMainWin::AskForPath; tests
    // answer without a dialog.
    using FolderChooser = std::function<void(QWidget *parent, const QString &start,
                                             std::function<void(const QString &folder)> chosen)>;
    static FolderChooser ChooseFolder;

    // OK: checks the values, writes the file and applies the changes; a
    // value that cannot be used or a file that cannot be written keeps the
    // dialog open and says why.
    void accept() override;

private:
    // Clear site data...: asks first.
    void clearSiteData();
    void clearSiteDataConfirmed();
    void searchEngineChosen(int index);
    // Says why the settings cannot be saved, under the controls.
    void refuse(const QString &text);
    QStringList tickedLanguages() const;

    QString m_path;
    TSettings m_loaded;
    QLineEdit *edtStartPage = nullptr;
    QComboBox *cbSearchEngine = nullptr;
    QLineEdit *edtSearchTemplate = nullptr;
    QSpinBox *spnLiveInstances = nullptr;
    QLineEdit *edtDownloadFolder = nullptr;
    QPushButton *btnDownloadFolder = nullptr;
    QCheckBox *chkAskWhereToSave = nullptr;
    QCheckBox *chkKeepPageTexts = nullptr;
    QCheckBox *chkSpellCheck = nullptr;
    QListWidget *lstSpellLanguages = nullptr;
    QPushButton *btnClearSiteData = nullptr;
    QLabel *lblClearSiteData = nullptr;
    QLabel *lblProblem = nullptr;
};

// Puts settings into effect for the whole program: the statics new windows
// and new downloads read, and every open window. With before, only what
// differs from it changes; without, everything (at start).
void ApplySettings(const TSettings &settings, const TSettings *before = nullptr);
