/*
 * Checks how DecideKeep chooses what becomes of a browser instance: left live, frozen, or reduced
 * to its saved history. Each row of decide_data() holds one set of facts, a budget and the
 * expected choice; decide() packs the facts into a TInstanceFacts and compares. Being visible,
 * busy or still within the grace keeps an instance live whatever its rank. After that, form input
 * or a rank within the budget means frozen, and the rest is saved.
 */
#include "web/instancekeep.h"

#include <QTest>

// Needed for the enum to be stored in the "expected" column and fetched again.
Q_DECLARE_METATYPE(TInstanceKeep)

class TestInstanceKeep : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decide_data();
    void decide();
};

void TestInstanceKeep::decide_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("audible");
    QTest::addColumn<bool>("capturing");
    QTest::addColumn<bool>("formInput");
    QTest::addColumn<bool>("graceOver");
    QTest::addColumn<int>("rank");
    QTest::addColumn<int>("budget");
    QTest::addColumn<TInstanceKeep>("expected");

    const auto Live = TInstanceKeep::Live;
    const auto Frozen = TInstanceKeep::Frozen;
    const auto Saved = TInstanceKeep::SavedHistory;
    //                                     visible loading audible capture form   grace  rank budget
    QTest::newRow("on screen") << true << false << false << false << false << true << 0 << 4 << Live;
    QTest::newRow("on screen, budget 0") << true << false << false << false << false << true << 0 << 0 << Live;
    QTest::newRow("just parked") << false << false << false << false << false << false << 1 << 4 << Live;
    // The grace outweighs the budget: rank 9 of 4 stays live until the grace is over.
    QTest::newRow("just parked, beyond budget") << false << false << false << false << false << false << 9 << 4 << Live;
    QTest::newRow("parked idle") << false << false << false << false << false << true << 1 << 4 << Frozen;
    // Ranks count from 0, so a budget of 4 covers ranks 0 to 3. Rank 3 is still frozen, and rank 4
    // in the next row is saved.
    QTest::newRow("parked idle, last in budget") << false << false << false << false << false << true << 3 << 4 << Frozen;
    QTest::newRow("parked idle, first beyond budget") << false << false << false << false << false << true << 4 << 4 << Saved;
    QTest::newRow("budget 0 counts as 1") << false << false << false << false << false << true << 1 << 0 << Saved;
    QTest::newRow("loading") << false << true << false << false << false << true << 1 << 4 << Live;
    QTest::newRow("loading, beyond budget") << false << true << false << false << false << true << 9 << 4 << Live;
    QTest::newRow("audible, beyond budget") << false << false << true << false << false << true << 9 << 4 << Live;
    QTest::newRow("capturing, beyond budget") << false << false << false << true << false << true << 9 << 4 << Live;
    QTest::newRow("form input, in budget") << false << false << false << false << true << true << 1 << 4 << Frozen;
    // Without form input, rank 9 would be saved history. Typed input would not outlast that, so
    // the page stays frozen over budget.
    QTest::newRow("form input, beyond budget") << false << false << false << false << true << true << 9 << 4 << Frozen;
    // Loading is weighed before form input: the result is live, not frozen.
    QTest::newRow("form input and loading") << false << true << false << false << true << true << 9 << 4 << Live;
}

void TestInstanceKeep::decide()
{
    QFETCH(bool, visible);
    QFETCH(bool, loading);
    QFETCH(bool, audible);
    QFETCH(bool, capturing);
    QFETCH(bool, formInput);
    QFETCH(bool, graceOver);
    QFETCH(int, rank);
    QFETCH(int, budget);
    QFETCH(TInstanceKeep, expected);

    TInstanceFacts facts;
    facts.visible = visible;
    facts.activity.loading = loading;
    facts.activity.audible = audible;
    facts.activity.capturing = capturing;
    facts.activity.formInput = formInput;
    facts.graceOver = graceOver;
    facts.recencyRank = rank;
    QCOMPARE(DecideKeep(facts, budget), expected);
}

QTEST_MAIN(TestInstanceKeep)
#include "tst_instancekeep.moc"
