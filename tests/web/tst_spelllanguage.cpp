/*
 * Checks which dictionary DefaultSpellLanguage() picks for a locale name from the available ones.
 * The rows pin the order of choice: the locale's own dictionary, one for the same language in
 * another territory, en-US, the first in the list, and an empty string when the list is empty.
 */
#include "web/spelllanguage.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSpellLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultLanguage_data();
    void defaultLanguage();
};

void TestSpellLanguage::defaultLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("expected");

    const QStringList english = { u"en-GB"_s, u"en-US"_s };
    QTest::newRow("en_US") << u"en_US"_s << english << u"en-US"_s;
    QTest::newRow("en_GB with its dictionary") << u"en_GB"_s << english << u"en-GB"_s;
    QTest::newRow("en_GB without") << u"en_GB"_s << QStringList{ u"de-DE"_s, u"en-US"_s } << u"en-US"_s;
    QTest::newRow("de_AT, German of Germany") << u"de_AT"_s << QStringList{ u"de-DE"_s, u"en-US"_s } << u"de-DE"_s;
    QTest::newRow("de_DE without") << u"de_DE"_s << english << u"en-US"_s;
    // The C locale has no dictionary of its own here, so it ends at en-US.
    QTest::newRow("C locale") << QLocale::c().name() << english << u"en-US"_s;
    // Without en-US, the list's own order decides.
    QTest::newRow("neither, first available")
            << u"de_DE"_s << QStringList{ u"fr-FR"_s, u"it-IT"_s } << u"fr-FR"_s;
    QTest::newRow("no dictionary") << u"en_US"_s << QStringList() << QString();
}

void TestSpellLanguage::defaultLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, available);
    QFETCH(QString, expected);
    QCOMPARE(DefaultSpellLanguage(locale, available), expected);
}

QTEST_GUILESS_MAIN(TestSpellLanguage)
#include "tst_spelllanguage.moc"
