// The delivery ledger file itself: owner-only, WAL, a multiset of fingerprints per
// configuration and source, a history that begins once, pruning, and the journal of
// records not yet folded in.

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/delivery_ledger.h"
#include "config_folder.h"

namespace {

namespace fs = std::filesystem;
using mlv::config::DeliveryLedger;
using mlv::config::LedgerEntry;

using DeliveryLedgerFile = ConfigFolderTest;

const std::string a(32, 'a');
const std::string b(32, 'b');

TEST_F(DeliveryLedgerFile, CountsEachDeliveryPerConfigurationAndSource) {
    fs::create_directories(dir_);
    DeliveryLedger ledger(file("delivery_ledger.db"));
    EXPECT_FALSE(ledger.history_since("c1", "punches"));
    ledger.begin_history("c1", "punches", "10", {{a, "10", 10.0}}, 1000);
    // A second start keeps the first history and takes nothing over.
    ledger.begin_history("c1", "punches", "99", {{b, "99", 99.0}}, 1000);
    ledger.record("c1", "punches", {{a, "10", 10.0}, {b, "11", 11.0}}, 1001);
    ledger.record("c2", "punches", {{b, "11", 11.0}}, 1001);

    EXPECT_EQ(ledger.history_since("c1", "punches"), "10");
    EXPECT_EQ(ledger.delivered_counts("c1", "punches", {a, b}), (std::map<std::string, long long>{{a, 2}, {b, 1}}));
    EXPECT_EQ(ledger.delivered_counts("c2", "punches", {a, b}), (std::map<std::string, long long>{{b, 1}}));
    EXPECT_TRUE(ledger.delivered_counts("c1", "other", {a, b}).empty());

#ifndef _WIN32
    for (const char* name : {"delivery_ledger.db", "delivery_ledger.db-wal"}) {
        const auto permissions = fs::status(file(name)).permissions();
        EXPECT_EQ(permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << name;
    }
#endif
    EXPECT_TRUE(fs::exists(file("delivery_ledger.db-wal")));
}

TEST_F(DeliveryLedgerFile, PrunesBehindTheWindowAndStaleUnorderedEntries) {
    fs::create_directories(dir_);
    DeliveryLedger ledger(file("delivery_ledger.db"));
    const std::vector<LedgerEntry> entries{
        {a, "5", 5.0}, {a, "9", 9.0}, {b, "ab", std::nullopt}, {b, "AB ", std::nullopt}, {b, "zz", std::nullopt}};
    ledger.record("c", "t", entries, 1000);
    // Below 9 goes; texts equal to the watermark but for letter case and trailing
    // blanks stay, the other text goes once it is old enough.
    EXPECT_EQ(ledger.prune("c", "t", 9.0, "ab", 999), 1);
    EXPECT_EQ(ledger.prune("c", "t", std::nullopt, "ab", 1001), 1);
    EXPECT_EQ(ledger.entry_count("c", "t"), 3);
    // Reopened, the file holds the same.
    DeliveryLedger again(file("delivery_ledger.db"));
    EXPECT_EQ(again.entry_count("c", "t"), 3);
}

using Counts = std::map<std::string, long long>;

// Records made through the journal count at once; a journal a killed run left is taken
// in when the syncing process next opens the ledger, once, up to a torn last line.
TEST_F(DeliveryLedgerFile, AJournalLeftByAKilledRunIsTakenInOnce) {
    fs::create_directories(dir_);
    std::string folded_not_emptied;
    {
        DeliveryLedger ledger(file("delivery_ledger.db"), DeliveryLedger::Recording::journaled);
        ledger.begin_history("c", "t", "9", {}, 1000);
        ledger.record("c", "t", {{a, "10", 10.0}}, 1001);
        ledger.record("c", "t", {{b, "11", 11.0}}, 1001);
        EXPECT_EQ(ledger.delivered_counts("c", "t", {a, b}), (Counts{{a, 1}, {b, 1}}));
        EXPECT_EQ(ledger.entry_count("c", "t"), 2);
        folded_not_emptied = read("delivery_ledger.journal");
    }
    EXPECT_EQ(DeliveryLedger(file("delivery_ledger.db")).delivered_counts("c", "t", {a, b}),
              (Counts{{a, 1}, {b, 1}}));

    struct Left {
        const char* name;
        std::string journal;
        Counts after;  // the runs before it included
    };
    const std::string source = "1 ";
    const Left cases[] = {
        {"folded before the kill, not emptied", folded_not_emptied, {{a, 1}, {b, 1}}},
        {"killed before its fold", "marlevo-ledger-journal-1 g2\n" + source + a + " 12 1002 3132\n",
         {{a, 2}, {b, 1}}},
        {"a torn last line", "marlevo-ledger-journal-1 g3\n" + source + b + " 13 1003 3133\n" + source + a + " 1",
         {{a, 2}, {b, 2}}},
        {"a damaged line", "marlevo-ledger-journal-1 g4\n" + source + "zz 14 1004 -\n" + source + a + " 15 1005 -\n",
         {{a, 2}, {b, 2}}},
    };
    for (const Left& left : cases) {
        SCOPED_TRACE(left.name);
        write("delivery_ledger.journal", left.journal);
        for (int opening = 0; opening < 2; ++opening)
            DeliveryLedger(file("delivery_ledger.db"), DeliveryLedger::Recording::journaled);
        EXPECT_EQ(DeliveryLedger(file("delivery_ledger.db")).delivered_counts("c", "t", {a, b}), left.after);
    }
#ifndef _WIN32
    EXPECT_EQ(fs::status(file("delivery_ledger.journal")).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
}

// Runs of one process may overlap (continuous sync and Run Once Now): a second ledger
// leaves the journal to the first, whose records are not in the file yet, and records
// directly; each row counts once, and the journal is free again once the first closes.
TEST_F(DeliveryLedgerFile, ASecondLedgerOfTheProcessLeavesTheJournalToTheFirst) {
    fs::create_directories(dir_);
    const auto counts = [&] { return DeliveryLedger(file("delivery_ledger.db")).delivered_counts("c", "t", {a, b}); };
    {
        DeliveryLedger first(file("delivery_ledger.db"), DeliveryLedger::Recording::journaled);
        first.begin_history("c", "t", "9", {}, 1000);
        first.record("c", "t", {{a, "10", 10.0}}, 1001);
        const std::string journal = read("delivery_ledger.journal");
        {
            DeliveryLedger second(file("delivery_ledger.db"), DeliveryLedger::Recording::journaled);
            second.record("c", "t", {{b, "11", 11.0}}, 1002);
            EXPECT_EQ(read("delivery_ledger.journal"), journal);
            EXPECT_EQ(counts(), (Counts{{b, 1}}));
        }
        first.record("c", "t", {{b, "12", 12.0}}, 1003);
    }
    EXPECT_EQ(counts(), (Counts{{a, 1}, {b, 2}}));
    DeliveryLedger next(file("delivery_ledger.db"), DeliveryLedger::Recording::journaled);
    next.record("c", "t", {{a, "13", 13.0}}, 1004);
    EXPECT_NE(read("delivery_ledger.journal").find(a), std::string::npos);
}

// Runs that start together open a new ledger together, each switching it to its
// write-ahead log: every one opens it and records.
TEST_F(DeliveryLedgerFile, RunsOpeningANewLedgerTogetherAllOpenIt) {
    fs::create_directories(dir_);
    for (int round = 0; round < 20; ++round) {
        const fs::path path = file("together" + std::to_string(round) + ".db");
        std::vector<std::string> failures(6);
        std::vector<std::thread> runs;
        for (std::size_t run = 0; run < failures.size(); ++run) {
            runs.emplace_back([&, run] {
                try {
                    DeliveryLedger(path).record("c", "t", {{a, std::to_string(run), 1.0 * run}}, 1000);
                } catch (const std::exception& e) {
                    failures[run] = e.what();
                }
            });
        }
        for (auto& run : runs) run.join();
        EXPECT_EQ(failures, std::vector<std::string>(failures.size())) << "round " << round;
        EXPECT_EQ(DeliveryLedger(path).delivered_counts("c", "t", {a}), (Counts{{a, 6}}));
    }
}

}  // namespace
