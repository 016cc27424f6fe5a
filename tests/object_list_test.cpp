// The cursor rules of ObjectList: the battle's passes depend on exactly where
// the cursor stands after each insertion and removal.
#include "battle/object_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

struct Named {
  char name;
  int value;
};

using List = ObjectList<Named>;

// Appends records named by the letters, as a battle does between passes.
List Make(const std::string& names) {
  List list;
  for (char c : names) AddAfterCurrent(list)->name = c;
  return list;
}

std::string Order(List& list) {
  std::string out;
  for (auto* n = list.first; n != nullptr; n = n->next) out += n->record.name;
  // The backward links must agree with the forward ones.
  std::string back;
  for (auto* n = list.last; n != nullptr; n = n->previous)
    back.insert(back.begin(), n->record.name);
  EXPECT_EQ(out, back);
  EXPECT_EQ(out.size(), list.count);
  return out;
}

char Current(List& list) {
  Named* r = CurrentRecord(list);
  return r != nullptr ? r->name : '-';
}

Named* Find(List& list, char name) {
  for (auto* n = list.first; n != nullptr; n = n->next) {
    if (n->record.name == name) return &n->record;
  }
  return nullptr;
}

TEST(ObjectList, NewListIsEmptyAndSafe) {
  List list;
  EXPECT_EQ(MoveNext(list), nullptr);
  EXPECT_EQ(CurrentRecord(list), nullptr);
  RemoveCurrent(list);  // nothing happens
  EXPECT_EQ(Order(list), "");
}

TEST(ObjectList, NewRecordsAreAllZero) {
  List list;
  Named* a = AddAfterCurrent(list);
  a->name = 'A';
  a->value = 42;
  RemoveCurrent(list);
  Named* b = AddAfterCurrent(list);  // reuses the freed element
  EXPECT_EQ(b->name, 0);
  EXPECT_EQ(b->value, 0);
  EXPECT_EQ(Current(list), 0);
}

// AddAfterCurrent: where the new element goes for each cursor position.
TEST(ObjectList, AddAfterCurrentPlacesByCursor) {
  struct Case {
    const char* start;
    char cursorOn;  // '-' for no current element
    const char* after;
  };
  const Case cases[] = {
      {"", '-', "N"},        // empty list: the only element
      {"ABC", '-', "NABC"},  // rewound: at the front
      {"ABC", 'A', "ANBC"},  // at the head
      {"ABC", 'B', "ABNC"},  // in the middle
      {"ABC", 'C', "ABCN"},  // at the end
  };
  for (const Case& c : cases) {
    List list = Make(c.start);
    if (c.cursorOn == '-') RewindList(list);
    else SetCurrent(list, Find(list, c.cursorOn));
    AddAfterCurrent(list)->name = 'N';
    EXPECT_EQ(Order(list), c.after) << c.start << " at " << c.cursorOn;
    EXPECT_EQ(Current(list), 'N');
  }
}

// RemoveCurrent: the cursor steps back to the predecessor, or to none.
TEST(ObjectList, RemoveCurrentStepsBack) {
  struct Case {
    const char* start;
    char remove;
    const char* after;
    char cursorAfter;
  };
  const Case cases[] = {
      {"ABC", 'A', "BC", '-'},
      {"ABC", 'B', "AC", 'A'},
      {"ABC", 'C', "AB", 'B'},
      {"A", 'A', "", '-'},
  };
  for (const Case& c : cases) {
    List list = Make(c.start);
    SetCurrent(list, Find(list, c.remove));
    RemoveCurrent(list);
    EXPECT_EQ(Order(list), c.after) << "removing " << c.remove;
    EXPECT_EQ(Current(list), c.cursorAfter) << "removing " << c.remove;
  }
}

TEST(ObjectList, PassEndsOnLastElementAndLaterAddsAppend) {
  List list = Make("A");
  RewindList(list);
  ASSERT_NE(MoveNext(list), nullptr);
  EXPECT_EQ(MoveNext(list), nullptr);
  EXPECT_EQ(MoveNext(list), nullptr);
  EXPECT_EQ(Current(list), 'A');
  AddAfterCurrent(list)->name = 'B';
  EXPECT_EQ(Order(list), "AB");
}

// What a pass visits when its body adds, removes or replaces.
TEST(ObjectList, PassesSkipAddsAndContinueAfterRemovals) {
  struct Case {
    const char* name;
    char at;
    bool remove;
    bool add;
    const char* visited;
    const char* after;
  };
  const Case cases[] = {
      {"add at B", 'B', false, true, "ABC", "ABNC"}, {"remove A", 'A', true, false, "ABC", "BC"},
      {"remove C", 'C', true, false, "ABC", "AB"},   {"replace A", 'A', true, true, "ABC", "NBC"},
      {"replace B", 'B', true, true, "ABC", "ANC"},
  };
  for (const Case& c : cases) {
    List list = Make("ABC");
    std::string visited;
    RewindList(list);
    while (Named* r = MoveNext(list)) {
      visited += r->name;
      if (r->name != c.at) continue;
      if (c.remove) RemoveCurrent(list);
      if (c.add) AddAfterCurrent(list)->name = 'N';
    }
    EXPECT_EQ(visited, c.visited) << c.name;
    EXPECT_EQ(Order(list), c.after) << c.name;
  }
}

TEST(ObjectList, RemovingLastElementLeavesCursorOnPredecessor) {
  List list = Make("ABC");
  SetCurrent(list, Find(list, 'C'));
  RemoveCurrent(list);
  EXPECT_EQ(MoveNext(list), nullptr);
  EXPECT_EQ(Current(list), 'B');
}

TEST(ObjectList, NestedPassRestoredWithSetCurrent) {
  List list = Make("ABC");
  std::string visited;
  RewindList(list);
  while (Named* r = MoveNext(list)) {
    visited += r->name;
    if (r->name == 'B') {
      Named* saved = r;
      RewindList(list);
      while (Named* inner = MoveNext(list)) inner->value += 1;
      SetCurrent(list, saved);
    }
  }
  EXPECT_EQ(visited, "ABC");
  EXPECT_EQ(Find(list, 'A')->value, 1);
}

TEST(ObjectList, EmptyingIdiomRemovesEverything) {
  List list = Make("ABCDE");
  RewindList(list);
  while (MoveNext(list) != nullptr) RemoveCurrent(list);
  EXPECT_EQ(Order(list), "");
  EXPECT_EQ(CurrentRecord(list), nullptr);
  EXPECT_EQ(MoveNext(list), nullptr);
}

TEST(ObjectList, RecordsStayInPlaceWhileTheListGrows) {
  List list;
  Named* first = AddAfterCurrent(list);
  first->value = 7;
  for (int i = 0; i < 1000; ++i) AddAfterCurrent(list);
  EXPECT_EQ(list.first->record.value, 7);
  EXPECT_EQ(&list.first->record, first);
}

}  // namespace
}  // namespace velmora
