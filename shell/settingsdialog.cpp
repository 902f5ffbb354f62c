/*
 * Shows the settings file in a form, checks what the user entered, saves it and puts it into
 * effect. The constructor fills the fields from the file, Settings reads them back, and accept
 * checks that result, writes it and hands it to ApplySettings together with m_loaded, the settings
 * as last read or saved. ApplySettings sets the program-wide values, then the open windows, and
 * touches only what differs from the earlier settings it is given. The confirmation, the folder
 * choice and the clearing of site data answer through callbacks, which hold the dialog by a
 * QPointer because it may be gone by then.
 */
#include "shell/settingsdialog.h"

#include "shell/addressinput.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/startpage.h"
#include "web/documentaddress.h"
#include "web/enginesettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Answers by callback: confirmed runs on Yes alone, and Cancel or closing the box runs nothing, so
// a caller must not count on an answer when this returns. Cancel is the default button, so that
// Enter alone does not agree. The box frees itself on closing.
TSettingsDialog::Confirmer TSettingsDialog::Confirm = [](QWidget *parent, const QString &text,
                                                         std::function<void()> confirmed) {
    auto *box = new QMessageBox(QMessageBox::Question, u"Vestaline"_s, text,
                                QMessageBox::Yes | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [confirmed = std::move(confirmed)](int result) {
        if (result == QMessageBox::Yes)
            confirmed();
    });
    TMainWin::OpenDialog(box);
};

TSettingsDialog::FolderChooser TSettingsDialog::ChooseFolder =
        [](QWidget *parent, const QString &start, std::function<void(const QString &)> chosen) {
            auto *dialog = new QFileDialog(parent, u"Download folder"_s, start);
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            TMainWin::AskForPath(dialog, std::move(chosen));
        };

namespace {

// For showing only: the hint in the empty folder field and the place where the chooser starts. It
// is not written into the settings, where an empty folder keeps its meaning.
QString userDownloadFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QStringList availableSpellLanguages()
{
    // The hook can be unset; the dialog then behaves as if no dictionaries were installed.
    return TEngineSettings::SpellLanguages ? TEngineSettings::SpellLanguages() : QStringList();
}

} // namespace

TSettingsDialog::TSettingsDialog(const QString &path, bool siteDataKept, QWidget *parent)
    : QDialog(parent)
    , m_path(path)
{
    setObjectName(u"SettingsDialog"_s);
    setWindowTitle(u"Settings"_s);
    // The form starts from the file, not from the values the program runs with, so an option given
    // for this start alone is neither shown here nor saved by OK.
    const TSettingsRead read = ReadSettings(path);
    m_loaded = read.settings;
    const TSettings &s = m_loaded;

    auto *pages = new QGroupBox(u"Pages"_s, this);
    auto *pageForm = new QFormLayout(pages);
    edtStartPage = new QLineEdit(s.startPage, pages);
    edtStartPage->setObjectName(u"edtStartPage"_s);
    edtStartPage->setPlaceholderText(u"The built-in start page"_s);
    pageForm->addRow(u"&Start page:"_s, edtStartPage);

    cbSearchEngine = new QComboBox(pages);
    cbSearchEngine->setObjectName(u"cbSearchEngine"_s);
    int chosen = -1;
    for (const TSearchEngine &engine : SearchEngines()) {
        cbSearchEngine->addItem(engine.name, engine.searchTemplate);
        if (engine.searchTemplate == s.searchTemplate)
            chosen = cbSearchEngine->count() - 1;
    }
    // This entry carries no data, and searchEngineChosen knows it by that. It must stay last,
    // because an address that matches no engine selects count() - 1, which is 6 after the six
    // engines.
    cbSearchEngine->addItem(u"Other (an address with %s for the words)"_s);
    edtSearchTemplate = new QLineEdit(s.searchTemplate, pages);
    edtSearchTemplate->setObjectName(u"edtSearchTemplate"_s);
    edtSearchTemplate->setAccessibleName(u"Search address"_s);
    edtSearchTemplate->setPlaceholderText(u"https://example.org/search?q=%s"_s);
    pageForm->addRow(u"Search &with:"_s, cbSearchEngine);
    pageForm->addRow(u"Search &address:"_s, edtSearchTemplate);
    cbSearchEngine->setCurrentIndex(chosen >= 0 ? chosen : cbSearchEngine->count() - 1);
    // Called by hand because the signal is not connected yet; without this the address field would
    // stay open for editing although a known engine is selected.
    searchEngineChosen(cbSearchEngine->currentIndex());
    connect(cbSearchEngine, &QComboBox::currentIndexChanged, this, &TSettingsDialog::searchEngineChosen);

    spnLiveInstances = new QSpinBox(pages);
    spnLiveInstances->setObjectName(u"spnLiveInstances"_s);
    // The same range that ReadSettings accepts, so the spin box cannot give a number that would be
    // refused when the file is read again.
    spnLiveInstances->setRange(1, MaxLiveInstances);
    spnLiveInstances->setValue(s.liveInstances);
    spnLiveInstances->setToolTip(u"How many browser instances keep their page loaded, the one on screen included. "
                                 "Older parked pages keep only their history and load again when shown."_s);
    pageForm->addRow(u"&Live browser instances:"_s, spnLiveInstances);

    chkKeepPageTexts = new QCheckBox(u"&Keep the text of the pages shown, to find them by it in the tree"_s, pages);
    chkKeepPageTexts->setObjectName(u"chkKeepPageTexts"_s);
    chkKeepPageTexts->setChecked(s.keepPageTexts);
    pageForm->addRow(chkKeepPageTexts);

    auto *downloads = new QGroupBox(u"Downloads"_s, this);
    auto *downloadForm = new QFormLayout(downloads);
    auto *folderRow = new QHBoxLayout;
    edtDownloadFolder = new QLineEdit(QDir::toNativeSeparators(s.downloadFolder), downloads);
    edtDownloadFolder->setObjectName(u"edtDownloadFolder"_s);
    edtDownloadFolder->setPlaceholderText(QDir::toNativeSeparators(userDownloadFolder()));
    btnDownloadFolder = new QPushButton(u"C&hoose..."_s, downloads);
    btnDownloadFolder->setObjectName(u"btnDownloadFolder"_s);
    btnDownloadFolder->setAccessibleName(u"Choose download folder"_s);
    folderRow->addWidget(edtDownloadFolder, 1);
    folderRow->addWidget(btnDownloadFolder);
    auto *folderLabel = new QLabel(u"Save &downloads in:"_s, downloads);
    folderLabel->setBuddy(edtDownloadFolder);
    downloadForm->addRow(folderLabel, folderRow);
    connect(btnDownloadFolder, &QPushButton::clicked, this, [this] {
        const QString start = edtDownloadFolder->text().isEmpty() ? userDownloadFolder() : edtDownloadFolder->text();
        // The dialog may be gone when the folder arrives, and an empty folder means that none was
        // chosen; the field is left alone in both cases.
        const QPointer<TSettingsDialog> self(this);
        ChooseFolder(this, start, [self](const QString &folder) {
            if (self && !folder.isEmpty())
                self->edtDownloadFolder->setText(QDir::toNativeSeparators(folder));
        });
    });
    chkAskWhereToSave = new QCheckBox(u"As&k where to save each download"_s, downloads);
    chkAskWhereToSave->setObjectName(u"chkAskWhereToSave"_s);
    chkAskWhereToSave->setChecked(s.askWhereToSave);
    downloadForm->addRow(chkAskWhereToSave);

    auto *spelling = new QGroupBox(u"Spelling"_s, this);
    auto *spellLayout = new QVBoxLayout(spelling);
    chkSpellCheck = new QCheckBox(u"Check s&pelling in text fields of pages"_s, spelling);
    chkSpellCheck->setObjectName(u"chkSpellCheck"_s);
    chkSpellCheck->setChecked(s.spellCheck);
    lstSpellLanguages = new QListWidget(spelling);
    lstSpellLanguages->setObjectName(u"lstSpellLanguages"_s);
    lstSpellLanguages->setAccessibleName(u"Spelling languages"_s);
    const QStringList available = availableSpellLanguages();
    // With spell checking off, the list shows what turning it on would use.
    TSettings shown = s;
    shown.spellCheck = true;
    const QStringList ticked = SpellLanguagesFor(shown, available, QLocale::system().name());
    for (const QString &language : available) {
        // "de-DE" shows as "Deutsch (de-DE)", and a code QLocale has no name for is shown bare.
        // The code itself goes into UserRole, from where tickedLanguages reads it back.
        const QString name = QLocale(QString(language).replace(u'-', u'_')).nativeLanguageName();
        auto *item = new QListWidgetItem(name.isEmpty() ? language : u"%1 (%2)"_s.arg(name, language),
                                         lstSpellLanguages);
        item->setData(Qt::UserRole, language);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(language) ? Qt::Checked : Qt::Unchecked);
    }
    if (available.isEmpty()) {
        // This row has no UserRole data, so tickedLanguages does not take it for a language.
        lstSpellLanguages->addItem(u"No dictionaries are installed."_s);
        lstSpellLanguages->setEnabled(false);
    }
    lstSpellLanguages->setMaximumHeight(6 * lstSpellLanguages->fontMetrics().height() + 8);
    spellLayout->addWidget(chkSpellCheck);
    spellLayout->addWidget(lstSpellLanguages);
    connect(chkSpellCheck, &QCheckBox::toggled, lstSpellLanguages,
            [this, available](bool on) { lstSpellLanguages->setEnabled(on && !available.isEmpty()); });
    // toggled is sent only on a change, so the state at opening is set here by the same rule.
    lstSpellLanguages->setEnabled(s.spellCheck && !available.isEmpty());

    auto *sites = new QGroupBox(u"Site data"_s, this);
    auto *siteLayout = new QHBoxLayout(sites);
    btnClearSiteData = new QPushButton(u"&Clear site data..."_s, sites);
    btnClearSiteData->setObjectName(u"btnClearSiteData"_s);
    lblClearSiteData = new QLabel(sites);
    lblClearSiteData->setObjectName(u"lblClearSiteData"_s);
    // It ends with what the engine said when clearing failed.
    lblClearSiteData->setTextFormat(Qt::PlainText);
    lblClearSiteData->setWordWrap(true);
    siteLayout->addWidget(btnClearSiteData);
    siteLayout->addWidget(lblClearSiteData, 1);
    // clearSiteDataConfirmed calls the hook without testing it; the disabled button is what keeps
    // it from being reached while the hook is unset.
    if (!siteDataKept || !TEngineSettings::ClearSiteData) {
        btnClearSiteData->setEnabled(false);
        lblClearSiteData->setText(u"This window keeps no site data. The Vestaline that holds your tree clears it."_s);
    } else {
        lblClearSiteData->setText(u"Cookies, cached files and what sites stored."_s);
    }
    connect(btnClearSiteData, &QPushButton::clicked, this, &TSettingsDialog::clearSiteData);

    lblProblem = new QLabel(this);
    lblProblem->setObjectName(u"lblProblem"_s);
    // Problems name files, and what was typed.
    lblProblem->setTextFormat(Qt::PlainText);
    lblProblem->setWordWrap(true);
    lblProblem->setStyleSheet(u"color: #b00000"_s);
    lblProblem->setText(read.problem);
    lblProblem->setVisible(!read.problem.isEmpty());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"buttonBox"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &TSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSettingsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(downloads);
    layout->addWidget(spelling);
    layout->addWidget(sites);
    layout->addWidget(lblProblem);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());
}

// A known engine writes its address into the field and locks it. The last entry only unlocks the
// field, so the address already there is the starting point for editing. The focus moves only once
// the dialog is visible, not during the constructor's call.
void TSettingsDialog::searchEngineChosen(int index)
{
    const QVariant known = cbSearchEngine->itemData(index);
    const bool custom = !known.isValid();
    if (!custom)
        edtSearchTemplate->setText(known.toString());
    edtSearchTemplate->setReadOnly(!custom);
    if (custom && isVisible())
        edtSearchTemplate->setFocus();
}

// Gives the fields as settings without judging them, which is left to accept. It starts from
// m_loaded so that languages named in the file survive when no dictionary is installed and the
// list has nothing to tick.
TSettings TSettingsDialog::Settings() const
{
    TSettings s = m_loaded;
    s.startPage = edtStartPage->text().trimmed();
    // The typed text becomes an address here, before accept checks it, so that the text checked is
    // the text saved. Empty stays empty, as it stands for the default start page.
    if (!s.startPage.isEmpty())
        s.startPage = UserAddress(s.startPage, QDir::homePath());
    s.searchTemplate = edtSearchTemplate->text().trimmed();
    s.liveInstances = spnLiveInstances->value();
    // Undoes the native separators the field shows and tidies the path: "/home/a/../b/" becomes
    // "/home/b". Blank input stays empty, for the user's download folder.
    s.downloadFolder = edtDownloadFolder->text().trimmed().isEmpty()
            ? QString()
            : QDir::cleanPath(QDir::fromNativeSeparators(edtDownloadFolder->text().trimmed()));
    s.askWhereToSave = chkAskWhereToSave->isChecked();
    s.keepPageTexts = chkKeepPageTexts->isChecked();
    s.spellCheck = chkSpellCheck->isChecked();
    if (!availableSpellLanguages().isEmpty()) {
        QStringList languages = tickedLanguages();
        // The user's own language, ticked by the dialog itself, stays
        // unnamed, so that it follows the user's language.
        TSettings own;
        // own has spell checking on and names no language, so the call gives just the pick for the
        // locale. If that is "de-DE" and it alone is ticked, no language is saved by name. When
        // the loaded settings do name languages, the ticked ones are saved by name even if they
        // equal the pick.
        if (m_loaded.spellLanguages.isEmpty()
            && languages == SpellLanguagesFor(own, availableSpellLanguages(), QLocale::system().name()))
            languages.clear();
        s.spellLanguages = languages;
    }
    return s;
}

QStringList TSettingsDialog::tickedLanguages() const
{
    QStringList languages;
    for (int i = 0; i < lstSpellLanguages->count(); ++i) {
        const QListWidgetItem *item = lstSpellLanguages->item(i);
        if (item->checkState() == Qt::Checked && item->data(Qt::UserRole).isValid())
            languages.append(item->data(Qt::UserRole).toString());
    }
    return languages;
}

void TSettingsDialog::refuse(const QString &text)
{
    lblProblem->setText(text);
    lblProblem->setVisible(true);
}

// The start page, search address and folder pass the same tests here as in ReadSettings, so that
// what is saved is accepted when read again. A failed check leaves the dialog open with the focus
// on its field, and nothing is written or applied until all have passed.
void TSettingsDialog::accept()
{
    const TSettings s = Settings();
    if (!s.startPage.isEmpty() && !IsDocumentAddress(s.startPage, TAddressOrigin::User)) {
        refuse(u"The start page must be a web page or a local file: \"%1\" is neither."_s.arg(s.startPage));
        edtStartPage->setFocus();
        return;
    }
    if (!IsSearchTemplate(s.searchTemplate)) {
        refuse(u"The search address must be an http or https address with %s where the words go."_s);
        edtSearchTemplate->setFocus();
        return;
    }
    if (!s.downloadFolder.isEmpty() && !QDir::isAbsolutePath(s.downloadFolder)) {
        refuse(u"The download folder must be a full path."_s);
        edtDownloadFolder->setFocus();
        return;
    }
    // Saving no ticks would not mean no language, but the user's own. Without dictionaries the
    // list is disabled and offers nothing to tick, so the test is skipped and the other settings
    // can still be saved.
    if (s.spellCheck && lstSpellLanguages->isEnabled() && tickedLanguages().isEmpty()) {
        refuse(u"Tick a language to check spelling in, or turn spell checking off."_s);
        lstSpellLanguages->setFocus();
        return;
    }
    // Saved before it is applied: when writing fails, the running program keeps its settings and
    // the input stays in the form.
    if (const QString error = WriteSettings(m_path, s); !error.isEmpty()) {
        refuse(u"The settings could not be saved: %1"_s.arg(error));
        return;
    }
    // m_loaded must still hold the earlier settings during this call, which finds the changes by
    // comparing with it; it is brought up to date only afterwards.
    ApplySettings(s, &m_loaded);
    m_loaded = s;
    QDialog::accept();
}

void TSettingsDialog::clearSiteData()
{
    const QPointer<TSettingsDialog> self(this);
    Confirm(this,
            u"Clear the cookies, cached files and stored data of every site? You will be logged "
            "out of the sites you are logged in to."_s,
            [self] {
                if (self)
                    self->clearSiteDataConfirmed();
            });
}

void TSettingsDialog::clearSiteDataConfirmed()
{
    // The button stays off until the engine answers, so that a second clearing cannot be started
    // from this dialog meanwhile.
    btnClearSiteData->setEnabled(false);
    lblClearSiteData->setText(u"Clearing..."_s);
    QPointer<TSettingsDialog> guard(this);
    TEngineSettings::ClearSiteData([guard](const QString &note) {
        if (!guard)
            return;
        guard->lblClearSiteData->setText(note.isEmpty() ? u"Site data cleared."_s : u"Cleared. %1"_s.arg(note));
        guard->btnClearSiteData->setEnabled(true);
    });
}

// Without before, every setting is applied. With it, an unchanged setting is left alone, so a
// value overridden for this start survives: with 6 live instances in the file and 3 in force,
// saving a new start page leaves the 3.
void ApplySettings(const TSettings &s, const TSettings *before)
{
    const auto differs = [&s, before](auto member) { return !before || s.*member != before->*member; };
    if (differs(&TSettings::startPage))
        SetUserStartPage(s.startPage);
    if (differs(&TSettings::searchTemplate))
        TMainWin::SearchTemplate = s.searchTemplate;
    if (differs(&TSettings::downloadFolder))
        TDownloadPolicy::Folder = s.downloadFolder;
    if (differs(&TSettings::askWhereToSave))
        TDownloadPolicy::Ask = s.askWhereToSave;
    if (differs(&TSettings::liveInstances))
        TInstanceKeeper::DefaultLiveBudget = s.liveInstances;
    if (differs(&TSettings::keepPageTexts))
        TMainWin::KeepPageTexts = s.keepPageTexts;
    // Both members decide the list, so a change in either sends it anew. With spell checking off
    // the list is empty, which names no language to the engine.
    if ((differs(&TSettings::spellCheck) || differs(&TSettings::spellLanguages)) && TEngineSettings::SetSpellLanguages)
        TEngineSettings::SetSpellLanguages(SpellLanguagesFor(s, availableSpellLanguages(), QLocale::system().name()));
    // The top-level widgets include dialogs as well, this one among them, and the cast passes
    // those over. Windows already open get their new values directly.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<TMainWin *>(widget);
        if (!window)
            continue;
        if (differs(&TSettings::liveInstances))
            window->Keeper()->SetLiveBudget(s.liveInstances);
        // Only a window that keeps its tree keeps texts.
        if (differs(&TSettings::keepPageTexts) && window->Journal())
            window->Recorder()->SetKeepPageTexts(s.keepPageTexts);
    }
}
