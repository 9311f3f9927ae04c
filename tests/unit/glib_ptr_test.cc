// The GLib owners: each way of taking a reference leaves the count it
// promises, a misuse of adopt is reported, and a weak reference sees its
// object go.
#include "util/glib_ptr.h"

#include <gtest/gtest.h>

namespace tonmira {
namespace {

// GObject runs the weak notify when the last reference goes, so a test learns of the end without
// reading freed memory. The object holds this record's address, so the record is declared first
// and outlives it.
struct Finalized {
  bool seen = false;
  static void notify(gpointer self, GObject*) { static_cast<Finalized*>(self)->seen = true; }
};

// Comes back with its creation reference, a floating one for G_TYPE_INITIALLY_UNOWNED. The weak
// notify adds nothing to the count, which starts at 1.
GObject* watched(GType type, Finalized& finalized) {
  auto* object = static_cast<GObject*>(g_object_new(type, nullptr));
  g_object_weak_ref(object, Finalized::notify, &finalized);
  return object;
}

// Counts criticals logged without a domain while it lives. The handler keeps the address of
// `seen`, so a copy would go uncounted and remove the same handler twice.
struct Criticals {
  Criticals() {
    id = g_log_set_handler(nullptr, G_LOG_LEVEL_CRITICAL, count, &seen);
  }
  ~Criticals() { g_log_remove_handler(nullptr, id); }
  static void count(const gchar*, GLogLevelFlags, const gchar*, gpointer seen) {
    ++*static_cast<int*>(seen);
  }
  guint id = 0;
  int seen = 0;
};

TEST(GRef, EachWayOfTakingAReferenceKeepsTheCountItPromises) {
  {
    Finalized gone;
    {
      const auto ref = GRef<GObject>::adopt(watched(G_TYPE_OBJECT, gone));
      EXPECT_EQ(ref.get()->ref_count, 1u);
    }
    EXPECT_TRUE(gone.seen) << "adopt took a reference of its own";
  }
  {
    Finalized gone;
    {
      // Sinking makes the floating reference an owned one, so the count stays 1; the copy makes it
      // 2, and both go at the brace.
      const auto ref = GRef<GObject>::sink(watched(G_TYPE_INITIALLY_UNOWNED, gone));
      EXPECT_FALSE(g_object_is_floating(ref.get()));
      EXPECT_EQ(ref.get()->ref_count, 1u);
      const GRef<GObject> copy = ref;
      EXPECT_EQ(ref.get()->ref_count, 2u);
    }
    EXPECT_TRUE(gone.seen);
  }
  {
    Finalized gone;
    // The count goes from 1 to 2 and back, so `object` may still be read below and needs its own
    // unref.
    GObject* object = watched(G_TYPE_OBJECT, gone);
    { const auto ref = GRef<GObject>::share(object); }
    EXPECT_FALSE(gone.seen) << "share dropped the caller's reference";
    EXPECT_EQ(object->ref_count, 1u);
    g_object_unref(object);
    EXPECT_TRUE(gone.seen);
  }
}

TEST(GRef, AdoptingAFloatingReferenceIsReportedAndSinksNothing) {
  Finalized gone;
  Criticals criticals;
  {
    const auto ref = GRef<GObject>::adopt(watched(G_TYPE_INITIALLY_UNOWNED, gone));
    EXPECT_EQ(criticals.seen, 1);
    EXPECT_TRUE(g_object_is_floating(ref.get()));
  }
  EXPECT_TRUE(gone.seen);
  { const auto none = GRef<GObject>::adopt(nullptr); }
  // Still the 1 from above: adopting null reports nothing.
  EXPECT_EQ(criticals.seen, 1);
}

TEST(GWeak, GivesTheObjectWhileItLivesAndNoneAfter) {
  for (const GType type : {G_TYPE_OBJECT, G_TYPE_INITIALLY_UNOWNED}) {
    SCOPED_TRACE(g_type_name(type));
    Finalized gone;
    Criticals criticals;
    GObject* object = watched(type, gone);
    const GWeak<GObject> weak(object);
    const GWeak<GObject> copy = weak;
    {
      // A strong reference is added even to a floating object, 1 to 2. Sinking would leave 1, and
      // dropping `got` would end the object.
      const GRef<GObject> got = weak.get();
      EXPECT_EQ(got.get(), object);
      EXPECT_EQ(object->ref_count, 2u);
    }
    EXPECT_EQ(object->ref_count, 1u) << "the weak references hold it";
    EXPECT_EQ(criticals.seen, 0) << "a floating object's strong reference is not a misuse";
    g_object_unref(object);
    EXPECT_TRUE(gone.seen);
    EXPECT_FALSE(weak.get());
    EXPECT_FALSE(copy.get());
  }
}

}  // namespace
}  // namespace tonmira
