// Run arrays against a vector of per-position values: edits, merging of equal
// neighbours, lookups, reports, streams and malformed stream input.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Error.h"
#include "ObjInt.h"
#include "RunArray.h"
#include "report_capture.h"
#include "streams/stream_test_util.h"

namespace {

using streams_test::TextInput;
using streams_test::Written;
using Runs = std::vector<std::pair<int, int>>;   // (value, length)

// A few distinct boxed values; equal values in different boxes compare equal.
struct Values {
    ET_ObjInt boxes[2][5] = {{ET_ObjInt(0), ET_ObjInt(1), ET_ObjInt(2), ET_ObjInt(3), ET_ObjInt(4)},
                             {ET_ObjInt(0), ET_ObjInt(1), ET_ObjInt(2), ET_ObjInt(3), ET_ObjInt(4)}};
    // Returns the box for value v from row copy, so v must be 0 to 4 and copy 0 or 1; the two rows
    // give equal values in distinct objects. Each test declares its Values before the array, so
    // the boxes are destroyed after it.
    Object* operator()(int v, int copy = 0) { return &boxes[copy][v]; }
};

// Turns the array into (value, length) pairs, one per run, so a single comparison checks both the
// values and where the runs break. The cast means it only suits arrays that hold ET_ObjInt values.
Runs RunsOf(const ET_RunArray& a) {
    Runs runs;
    for (int i = 0; i < a.RunCount(); i++)
        runs.push_back({static_cast<ET_ObjInt*>(a.ValueOfRun(i))->Value(), a.LengthOfRun(i)});
    return runs;
}

TEST(RunArray, EditsMergeEqualNeighbours) {
    Values v;
    ET_RunArray a(4);
    EXPECT_EQ(a.Insert(v(0), 0, 0, 5), 5);
    EXPECT_EQ(RunsOf(a), (Runs{{0, 5}}));
    // Replacing the empty range at 2 with three 1s splits the run of 0s into 2 and 3 around the
    // new run.
    a.Insert(v(1), 2, 2, 3);
    EXPECT_EQ(RunsOf(a), (Runs{{0, 2}, {1, 3}, {0, 3}}));
    // The 1-run at [2,5) becomes three 0s from the second row; they compare equal, so 2 + 3 + 3
    // join into one run of 8.
    a.Insert(v(0, 1), 2, 5, 3);   // an equal value in another box
    EXPECT_EQ(RunsOf(a), (Runs{{0, 8}}));
    // Cut returns the number of positions removed: [1,3) takes 2, and the size goes from 8 to 6.
    EXPECT_EQ(a.Cut(1, 3), 2);
    EXPECT_EQ(RunsOf(a), (Runs{{0, 6}}));
    a.Cut(0, a.Size());
    EXPECT_EQ(a.RunCount(), 0);
    EXPECT_EQ(a.Size(), 0);
}

// The tail behind a replaced range that joins the last new run leaves the
// next run its own length.
TEST(RunArray, TailJoiningTheNewRunKeepsTheNextLength) {
    Values v;
    ET_RunArray a(0);
    a.Insert(v(0), 0, 0, 2);
    a.Insert(v(1), 2, 2, 3);
    a.Insert(v(0), 5, 5, 3);
    a.Insert(v(2), 8, 8, 4);
    // Runs are 0:2, 1:3, 0:3, 2:4; replacing [2,5) with three 0s joins 2 + 3 + 3 into 8, while the
    // run of 2s keeps its 4, for 12 in all.
    a.Insert(v(0), 2, 5, 3);
    EXPECT_EQ(RunsOf(a), (Runs{{0, 8}, {2, 4}}));
    EXPECT_EQ(a.Size(), 12);
}

// Cutting whole runs brings equal neighbours together: they merge.
TEST(RunArray, CutOfWholeRunsMergesNeighbours) {
    Values v;
    ET_RunArray a;
    a.Insert(v(0), 0, 0, 2);
    a.Insert(v(1), 2, 2, 3);
    a.Insert(v(0), 5, 5, 3);
    // [2,5) is exactly the run of 1s, so the 0-runs of 2 and 3 meet and join into one run of 5.
    a.Cut(2, 5);
    EXPECT_EQ(RunsOf(a), (Runs{{0, 5}}));
    EXPECT_EQ(a.LengthAt(0), 5);
    int start = -1, end = -1;
    EXPECT_EQ(a.RunAt(1, &start, &end), v(0));
    EXPECT_EQ(end, 5);
}

TEST(RunArray, LookupsAndReports) {
    Values v;
    ET_RunArray a;
    a.Insert(v(0), 0, 0, 3);
    a.Insert(v(1), 3, 3, 4);
    int start, end, size, rest;
    // Position 4 lies in the 1-run [3,7): start 3, end 7, size 4, and rest is the count from 4 to
    // the end, 7 - 4 = 3.
    EXPECT_EQ(a.RunAt(4, &start, &end, &size, &rest), v(1));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(rest, 3);
    // LengthAt counts from the position to its run's end (3 - 2 = 1), while RunSizeAt gives the
    // whole run.
    EXPECT_EQ(a.LengthAt(2), 1);
    EXPECT_EQ(a.RunSizeAt(0), 3);
    EXPECT_EQ(a[6], v(1));

    // Each case must make exactly one report, with this origin and message, and leave the array as
    // it was.
    struct Case {
        std::function<void()> call;
        const char* origin;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[&] { EXPECT_EQ(a.RunAt(7), nullptr); }, "RunArray::RunAt", "out of range at 7 (length 7)"},
        {[&] { EXPECT_EQ(a.LengthAt(-1), 0); }, "RunArray::LengthAt", "out of range at -1 (length 7)"},
        {[&] { a.Insert(v(0), 3, 2, 1); }, "RunArray::Insert", "out of range from= 3 to= 2 length= 7"},
        {[&] { a.Insert(nullptr, 0, 0, 1); }, "RunArray::Insert", "op == 0"},
        {[&] { a.Insert(v(0), 0, 0, -1); }, "RunArray::Insert", "op == 0"},
        {[&] { a.Cut(0, 8); }, "RunArray::Cut", "out of range from= 0 to= 8 length= 7"},
        {[&] { a.ChangeRunSize(2, -3); }, "RunArray::ChangeRunSize", "out of range at 2 (length 7)"},
        {[&] { a.Shift(0, -1); }, "RunArray::Shift", "out of range at 0 (length 7)"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so reports from earlier cases are not counted.
        ReportCapture capture;
        c.call();
        // ASSERT, so capture.last() is read only when a report exists.
        ASSERT_EQ(capture.size(), 1u) << c.message;
        EXPECT_EQ(capture.last().origin, c.origin);
        EXPECT_EQ(capture.last().message, c.message);
        EXPECT_EQ(RunsOf(a), (Runs{{0, 3}, {1, 4}}));
    }
    char text[32];
    a.InspectorString(text, sizeof text);
    EXPECT_STREQ(text, "Size 7");

    // The invariant check speaks only when the lengths disagree.
    int level = SetDebugLevel(10);
    testing::internal::CaptureStderr();
    a.CheckInvariant();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SetDebugLevel(level);
}

TEST(RunArray, ChangeRunSizeAtBoundaries) {
    Values v;
    ET_RunArray a;
    a.Insert(v(0), 0, 0, 3);
    a.Insert(v(1), 3, 3, 4);
    a.ChangeRunSize(3, 2, true);   // on the boundary: the run before grows
    EXPECT_EQ(RunsOf(a), (Runs{{0, 5}, {1, 4}}));
    a.ChangeRunSize(5, 1, false);  // without the flag: the run from there
    EXPECT_EQ(RunsOf(a), (Runs{{0, 5}, {1, 5}}));
    a.ChangeRunSize(10, 2, false); // at the end: the last run
    EXPECT_EQ(RunsOf(a), (Runs{{0, 5}, {1, 7}}));
    a.ChangeRunSize(12, -7, true); // to nothing: the run goes
    EXPECT_EQ(RunsOf(a), (Runs{{0, 5}}));
    a.Insert(v(1), 5, 5, 3);
    // The 1-run starts at 5, and 6 - 3 = 3 lies before it, so positions [3,6) are cut: the 0-run
    // drops to 3 and the 1-run to 2.
    a.ChangeRunSize(6, -3, true);  // before the run's start: a cut
    EXPECT_EQ(RunsOf(a), (Runs{{0, 3}, {1, 2}}));
    EXPECT_EQ(a.Size(), 5);
}

// Pasting many runs into an array without capacity grows it far enough.
TEST(RunArray, PasteIntoAnArrayWithoutCapacity) {
    Values v;
    ET_RunArray many;
    // Values alternate 0 and 1 with length 1, so no two neighbours merge and there are 20 runs.
    for (int i = 0; i < 20; i++) many.Insert(v(i % 2), i, i, 1);
    ASSERT_EQ(many.RunCount(), 20);
    ET_RunArray empty(0);
    empty.Paste(&many, 0, 0);
    EXPECT_EQ(RunsOf(empty), RunsOf(many));
    // Copy of [3,17) gives 14 runs of length 1; the caller owns it and deletes it.
    ET_RunArray* copy = many.Copy(3, 17);
    EXPECT_EQ(copy->RunCount(), 14);
    EXPECT_EQ(copy->Size(), 14);
    delete copy;
}

// Checks the size, that every run is longer than zero and the lengths add up, and, when merged is
// set, that no two neighbouring runs hold equal values. It then walks every position with the
// iterator, which must give nullptr past the end.
void ExpectMatchesModel(ET_RunArray& a, const std::vector<int>& model, bool merged, const std::string& step) {
    ASSERT_EQ(a.Size(), int(model.size())) << step;
    long sum = 0;
    for (int i = 0; i < a.RunCount(); i++) {
        sum += a.LengthOfRun(i);
        EXPECT_GT(a.LengthOfRun(i), 0) << step;
        if (merged && i > 0) {
            EXPECT_FALSE(a.ValueOfRun(i)->IsEqual(a.ValueOfRun(i - 1))) << step << " runs " << i - 1 << "," << i;
        }
    }
    EXPECT_EQ(sum, long(model.size())) << step;
    RunArrayIter it(&a);
    for (std::size_t p = 0; p < model.size(); p++) {
        Object* value = it();
        ASSERT_NE(value, nullptr) << step;
        ASSERT_EQ(static_cast<ET_ObjInt*>(value)->Value(), model[p]) << step << " at " << p;
    }
    EXPECT_EQ(it(), nullptr);
    // Lookups from a cursor left anywhere.
    for (int k = 0; k < 5 && !model.empty(); k++) {
        // The factor spreads five lookups out of order; for size 10 it gives positions 0, 9, 8, 7,
        // 6.
        int p = int((k * 7919u) % model.size());
        EXPECT_EQ(static_cast<ET_ObjInt*>(a.RunAt(p))->Value(), model[std::size_t(p)]) << step;
    }
}

TEST(RunArray, RandomEditsAgreeWithAVector) {
    Values v;
    // A fixed seed makes every run of the test repeat the same edits.
    std::mt19937 rng(4711);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    ET_RunArray a(pick(2) * 4);
    std::vector<int> model;
    for (int step = 0; step < 3000; step++) {
        int n = int(model.size());
        // from lies in [0,n] and to in [from,n], so every range handed to the array is valid.
        int from = pick(n + 1), to = from + pick(n - from + 1);
        int op = pick(6);
        std::string what = "step " + std::to_string(step) + " op " + std::to_string(op);
        bool merged = true;
        // Once the model passes 200 positions, cuts turn into inserts. A count of 0 makes an
        // insert a plain cut of [from,to).
        if (op == 0 || (op == 1 && n > 200)) {
            int value = pick(4), count = pick(6);
            a.Insert(v(value, pick(2)), from, to, count);
            model.erase(model.begin() + from, model.begin() + to);
            model.insert(model.begin() + from, std::size_t(count), value);
        } else if (op == 1) {
            a.Cut(from, to);
            model.erase(model.begin() + from, model.begin() + to);
        } else if (op == 2) {
            int p = pick(n + 1), delta = pick(7) - 3;
            bool boundary = pick(2) == 0;
            // Skips changes that would reach before position 0, and empty arrays, which would only
            // be reported.
            if (p + delta < 0 || n == 0) continue;
            // The model: which run does p belong to?
            int q = p;
            // p == n means the last run. With the flag, a p where the value changes belongs to the
            // run before. Value changes match run boundaries here because each step begins on a
            // merged array.
            if (p == n || (boundary && p > 0 && model[std::size_t(p - 1)] != model[std::size_t(p)])) q = p - 1;
            int start = 0, end = 0;
            // The run's bounds are read before the change, since the model is worked out from
            // them.
            a.RunAt(q, &start, &end);
            // If the new position p + delta falls before the run's start, or the run would shrink
            // to nothing, the positions [p + delta, p) go. Otherwise the run grows or shrinks at
            // its start.
            if (p + delta < start || end - start + delta <= 0) {
                model.erase(model.begin() + (p + delta), model.begin() + p);
            } else if (delta > 0) {
                model.insert(model.begin() + start, std::size_t(delta), model[std::size_t(q)]);
            } else {
                model.erase(model.begin() + start, model.begin() + start - delta);
            }
            a.ChangeRunSize(p, delta, boundary);
            // After ChangeRunSize, equal neighbours may stay apart, so the merge check is dropped
            // for this step.
            merged = false;
        } else {
            // ReplaceRange / Paste / Copy from another random array.
            ET_RunArray other(pick(2) * 3);
            std::vector<int> om;
            for (int k = pick(8); k > 0; k--) {
                int value = pick(4), count = 1 + pick(4);
                other.Insert(v(value), int(om.size()), int(om.size()), count);
                om.insert(om.end(), std::size_t(count), value);
            }
            int of = pick(int(om.size()) + 1), ot = of + pick(int(om.size()) - of + 1);
            if (op == 3) {
                a.ReplaceRange(from, to, &other, of, ot);
            } else if (op == 4) {
                a.Paste(&other, from, to);
                // Paste takes all of other, so the model uses the whole of om.
                of = 0;
                ot = int(om.size());
            } else {
                ET_RunArray* copy = other.Copy(of, ot);
                a.Paste(copy, from, to);
                delete copy;
            }
            model.erase(model.begin() + from, model.begin() + to);
            model.insert(model.begin() + from, om.begin() + of, om.begin() + ot);
            ExpectMatchesModel(other, om, true, what + " other");
        }
        ExpectMatchesModel(a, model, merged, what);
        // Stops at the first fatal failure so later steps do not pile up errors.
        if (::testing::Test::HasFatalFailure()) return;
        if (!merged) {
            // Bring the array back to merged form through a self-copy.
            ET_RunArray* copy = a.Copy(0, a.Size());
            a.Paste(copy, 0, a.Size());
            delete copy;
        }
    }
}

TEST(RunArray, StreamRoundTripAndMalformedInput) {
    Values v;
    ET_RunArray a;
    a.Insert(v(2), 0, 0, 3);
    a.Insert(v(3), 3, 3, 4);
    std::string text = Written([&](OStream& os) { os << static_cast<Object*>(&a); });
    TextInput in(text);
    ET_RunArray* back = nullptr;
    *in >> back;
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(RunsOf(*back), RunsOf(a));
    EXPECT_EQ(back->Size(), 7);
    // The values read back are distinct objects (2 and 3), deleted once each before the array.
    for (int i = 0; i < back->RunCount(); i++) delete back->ValueOfRun(i);
    delete back;

    // What follows the object part: the run count, then value and length per run.
    const std::string box = "{1 {2 0 ObjInt 3.1 } 0 0  6 } ";
    const std::vector<std::string> bad = {
        "-1 ",
        "2 0 3 ",                              // a run without value
        "1 " + box + "0 ",                     // a length of 0
        "1 " + box + "-4 ",
        "2 " + box + "2147483647 @1 1 ",       // more positions than an int counts
        "2000000000 " + box + "3 ",            // far more runs than the data holds
    };
    Object plain;
    // The base Object's printed form comes first, because ReadFrom reads it before the run data.
    const std::string objectPart = Written([&](OStream& os) { plain.Object::PrintOn(os); });
    {
        // Two runs; the second's value is a back reference to the first, so the value is deleted
        // only once at 299.
        TextInput good(objectPart + "2 " + box + "3 @1 2 ");
        ET_RunArray target;
        target.ReadFrom(*good);
        EXPECT_FALSE(good->Fail());
        EXPECT_EQ(RunsOf(target), (Runs{{6, 3}, {6, 2}}));   // as written, one shared value
        delete target.ValueOfRun(0);
    }
    // One capture keeps every report of the malformed inputs quiet.
    ReportCapture quiet;
    for (const std::string& body : bad) {
        TextInput input(objectPart + body);
        ET_RunArray target;
        target.ReadFrom(*input);
        EXPECT_TRUE(input->Fail()) << body;
        // A failed read leaves the target with no runs and size 0.
        EXPECT_EQ(target.RunCount(), 0) << body;
        EXPECT_EQ(target.Size(), 0) << body;
        // The target holds nothing after a failure, so the ET_ObjInt objects the stream made and
        // recorded in its table are deleted here. Absent and forgotten entries are skipped.
        for (int i = 0; i < input->TableEntries(); i++) {
            bool present = false;
            Object* o = input->TableAt(i, &present);
            if (present && o && o != StreamBase::Forgotten() && o->IsA() == ET_ObjInt::ClassRecord()) delete o;
        }
    }
}

}  // namespace
