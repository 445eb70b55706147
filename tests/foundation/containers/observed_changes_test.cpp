// Containers and boxed values under observation with delayed changes: the
// notifications they send queue while their changes are delayed and arrive,
// each once, at the outermost flush; a value that dies while delayed takes
// its queue along.
#include <gtest/gtest.h>

#include <functional>

#include "Dictionary.h"
#include "ObjInt.h"
#include "OrdColl.h"
#include "Set.h"
#include "container_fixtures.h"

namespace containers_test {
namespace {

// Also tells when its subject dies.
class DeathWatcher : public Watcher {
public:
    void DoObserve(int id, int part, void* arg, Object* sender) override {
        if (part == cPartSenderDied) deaths++;
        Watcher::DoObserve(id, part, arg, sender);
    }
    int deaths = 0;
};

TEST(ObservedChanges, DelayedNotificationsArriveAtTheOutermostFlush) {
    ItemPool pool;
    struct Case {
        const char* what;
        std::function<Object*()> make;
        std::function<void(Object*, int)> change;
    } cases[] = {
        {"ObjInt", [] { return new ET_ObjInt(0); }, [](Object* o, int) { static_cast<ET_ObjInt*>(o)->Increment(); }},
        {"OrdCollection", [] { return new ET_OrdCollection(1); },
         [&](Object* o, int i) { static_cast<ET_OrdCollection*>(o)->Add(pool.Make(i)); }},
        {"Set", [] { return new ET_Set(16); }, [&](Object* o, int i) { static_cast<ET_Set*>(o)->Add(pool.Make(i)); }},
        {"IdDictionary", [] { return new ET_IdDictionary(16); },
         [&](Object* o, int i) {
             Item* k = pool.Make(i);
             static_cast<ET_IdDictionary*>(o)->PutAtKey(k, k);
         }},
    };
    for (const Case& c : cases) {
        Object* subject = c.make();
        DeathWatcher w;
        subject->AddObserver(&w);
        {
            DelayedChangesScope outer(subject);
            c.change(subject, 0);
            {
                DelayedChangesScope inner(subject);
                c.change(subject, 1);
            }
            EXPECT_EQ(w.changes, 0) << c.what;
            c.change(subject, 2);
        }
        EXPECT_EQ(w.changes, 3) << c.what;
        EXPECT_EQ(w.lastSender, subject) << c.what;
        c.change(subject, 3);
        EXPECT_EQ(w.changes, 4) << c.what;

        // Dying with changes still queued: nothing delivered, the queue goes
        // with it (the sanitizer build's leak check sees to the rest).
        subject->DelayChanges();
        c.change(subject, 4);
        delete subject;
        EXPECT_EQ(w.changes, 4) << c.what;
        EXPECT_EQ(w.deaths, 1) << c.what;
    }
}

}  // namespace
}  // namespace containers_test
