#pragma once

// The kept tree's store in a temporary folder, for the tests of the store,
// the journal and the window's tree: a new store made (and handed to a
// writer), and read back by opening it again as the next start does.
//
// The helpers check what the tests would check by hand (a new store is
// Created, one read back is Opened) and report a failure at the caller's
// line; they return false or null then, so the caller ends the test with
// QVERIFY.

#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <source_location>

class TTempStore
{
public:
    QTemporaryDir dir;

    // The store's file in the folder.
    QString Path() const { return dir.filePath(QStringLiteral("tree.sqlite")); }

    // A new store at path, open: null, with the test failed, unless Open
    // made it new (Created). What Open read goes to restored, if given.
    static std::unique_ptr<TSessionStore> CreateAt(const QString &path, TStoredSession *restored = nullptr,
                                                   std::source_location where = std::source_location::current())
    {
        auto store = std::make_unique<TSessionStore>();
        TStoredSession read;
        const TStoreOpenResult result = store->Open(path, &read);
        if (restored)
            *restored = read;
        if (!QTest::qVerify(result.status == TStoreOpenResult::Created, "the store is made new (Created)",
                            qPrintable(result.message), where.file_name(), int(where.line())))
            return nullptr;
        return store;
    }
    std::unique_ptr<TSessionStore> Create(TStoredSession *restored = nullptr,
                                          std::source_location where = std::source_location::current()) const
    {
        return CreateAt(Path(), restored, where);
    }

    // A writer on a new store at Path() (null as above). The window takes
    // its writer by pointer and owns it: release() it there.
    std::unique_ptr<TStoreWriter> CreateWriter(std::source_location where = std::source_location::current()) const
    {
        std::unique_ptr<TSessionStore> store = CreateAt(Path(), nullptr, where);
        return store ? std::make_unique<TStoreWriter>(std::move(store)) : nullptr;
    }

    // What the next start reads from path: false, with the test failed,
    // unless the store opens as one already there (Opened).
    [[nodiscard]] static bool ReadBackAt(const QString &path, TStoredSession *stored,
                                         std::source_location where = std::source_location::current())
    {
        TSessionStore store;
        const TStoreOpenResult result = store.Open(path, stored);
        return QTest::qVerify(result.status == TStoreOpenResult::Opened, "the store opens again (Opened)",
                              qPrintable(result.message), where.file_name(), int(where.line()));
    }
    [[nodiscard]] bool ReadBack(TStoredSession *stored,
                                std::source_location where = std::source_location::current()) const
    {
        return ReadBackAt(Path(), stored, where);
    }

    // The journal's batch handed to the writer and written, then the store
    // read back.
    [[nodiscard]] bool WrittenBack(TSessionJournal &journal, TStoreWriter &writer, TStoredSession *stored,
                                   std::source_location where = std::source_location::current()) const
    {
        journal.Flush();
        writer.WaitForWrites();
        return ReadBack(stored, where);
    }
};
