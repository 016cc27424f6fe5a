// ObjectList: an ordered, doubly linked list of records with one cursor.
//
// Every walk is a pass: RewindList, then MoveNext until it yields nullptr.
// Where the cursor stands after an insertion or removal decides what a pass
// visits, and the battle depends on it:
//  - AddAfterCurrent links the new record after the current one (at the
//    front when there is none) and makes it current, so a pass skips it;
//  - RemoveCurrent steps the cursor back to the predecessor (or to "before
//    the first"), so the pass goes on with the removed record's successor;
//  - MoveNext on the last element yields nullptr and stays there, so adds
//    between passes append;
//  - SetCurrent restores a saved position in constant time.
// Records never move while in the list. Freed elements go to a free list
// and are reused, so a steady battle allocates nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace velmora {

template <typename Record>
struct ObjectListNode {
  Record record;  // first member: a record's address is its node's address
  ObjectListNode* previous;
  ObjectListNode* next;
};

template <typename Record>
struct ObjectList {
  using Node = ObjectListNode<Record>;
  static_assert(std::is_standard_layout_v<Node>, "records are reached from their node");

  Node* first = nullptr;
  Node* last = nullptr;
  Node* current = nullptr;  // nullptr: before the first element
  size_t count = 0;

  Node* freeNodes = nullptr;
  std::vector<std::unique_ptr<Node[]>> blocks;
};

template <typename Record>
Record* AddAfterCurrent(ObjectList<Record>& list) {
  using Node = ObjectListNode<Record>;
  if (list.freeNodes == nullptr) {
    const size_t blockSize = list.blocks.empty() ? 16 : 64;
    list.blocks.push_back(std::make_unique<Node[]>(blockSize));
    Node* block = list.blocks.back().get();
    for (size_t i = 0; i < blockSize; ++i) {
      block[i].next = list.freeNodes;
      list.freeNodes = &block[i];
    }
  }
  Node* node = list.freeNodes;
  list.freeNodes = node->next;
  node->record = Record{};

  Node* after = list.current;
  Node* before = after != nullptr ? after->next : list.first;
  node->previous = after;
  node->next = before;
  if (after != nullptr) after->next = node;
  else list.first = node;
  if (before != nullptr) before->previous = node;
  else list.last = node;
  list.current = node;
  ++list.count;
  return &node->record;
}

template <typename Record>
void RewindList(ObjectList<Record>& list) {
  list.current = nullptr;
}

template <typename Record>
Record* MoveNext(ObjectList<Record>& list) {
  ObjectListNode<Record>* next = list.current != nullptr ? list.current->next : list.first;
  if (next == nullptr) return nullptr;  // the cursor stays where it is
  list.current = next;
  return &next->record;
}

template <typename Record>
void RemoveCurrent(ObjectList<Record>& list) {
  ObjectListNode<Record>* node = list.current;
  if (node == nullptr) return;
  if (node->previous != nullptr) node->previous->next = node->next;
  else list.first = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  else list.last = node->previous;
  list.current = node->previous;
  node->next = list.freeNodes;
  list.freeNodes = node;
  --list.count;
}

template <typename Record>
void SetCurrent(ObjectList<Record>& list, Record* record) {
  list.current = reinterpret_cast<ObjectListNode<Record>*>(record);
}

template <typename Record>
Record* CurrentRecord(ObjectList<Record>& list) {
  return list.current != nullptr ? &list.current->record : nullptr;
}

}  // namespace velmora
