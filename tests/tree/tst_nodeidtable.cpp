// Values by node id: what is set reads back and what is not reads as
// nothing, whether the ids are dense, far apart, or one arrives far beyond
// the others after the table was made.

#include "tree/nodeidtable.h"

#include <QTest>

class TestNodeIdTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsValues_data()
    {
        QTest::addColumn<quint64>("nextId");
        QTest::addColumn<qsizetype>("nodes");
        QTest::addColumn<QList<quint64>>("ids");
        const quint64 far = quint64(1) << 40;
        QTest::newRow("dense") << quint64(10) << qsizetype(9) << QList<quint64>{ 1, 5, 9 };
        QTest::newRow("dense, new ids after the reset")
                << quint64(10) << qsizetype(9) << QList<quint64>{ 3, 10, 11, 12, 5000 };
        QTest::newRow("far apart") << far + 10 << qsizetype(3) << QList<quint64>{ 1, far, far + 9 };
        QTest::newRow("dense, then one far beyond")
                << quint64(10) << qsizetype(9) << QList<quint64>{ 3, 9, far, 4 };
        QTest::newRow("cleared, then one far beyond")
                << quint64(0) << qsizetype(-1) << QList<quint64>{ far, 2 };
    }
    void keepsValues()
    {
        QFETCH(quint64, nextId);
        QFETCH(qsizetype, nodes);
        QFETCH(QList<quint64>, ids);
        TNodeIdTable<quint32> table;
        table[7] = 99; // forgotten by the reset or clear
        if (nodes < 0)
            table.Clear();
        else
            table.Reset(nextId, nodes);
        for (qsizetype i = 0; i < ids.size(); ++i)
            table[ids.at(i)] |= quint32(i + 1);
        for (qsizetype i = 0; i < ids.size(); ++i)
            QCOMPARE(table.Value(ids.at(i)), quint32(i + 1));
        for (quint64 unset : { quint64(0), quint64(2), quint64(7), quint64(1) << 50 }) {
            if (!ids.contains(unset))
                QCOMPARE(table.Value(unset), quint32(0));
        }
    }
};

QTEST_MAIN(TestNodeIdTable)
#include "tst_nodeidtable.moc"
