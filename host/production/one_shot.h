// One-way channels that carry at most one message between two threads. A send never blocks
// and is discarded when the receiving end has gone; a receiver waits with a time limit and
// stops waiting as soon as the sending end has gone without sending.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kalemba {

namespace one_shot_detail {

template <class T>
struct Slot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> message;
  bool sender_gone = false;
  bool receiver_gone = false;
};

}  // namespace one_shot_detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<one_shot_detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) = delete;
  ~Sender() { drop(); }

  // False when nobody receives any more; the message is then simply discarded.
  bool send(T message) {
    if (!slot_) return false;
    std::lock_guard lock(slot_->mutex);
    if (slot_->receiver_gone || slot_->message) return false;
    slot_->message.emplace(std::move(message));
    slot_->changed.notify_all();
    return true;
  }

  // Lets go of the sending end; a receiver still waiting stops waiting.
  void drop() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->sender_gone = true;
      slot_->changed.notify_all();
    }
    slot_.reset();
  }

 private:
  std::shared_ptr<one_shot_detail::Slot<T>> slot_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<one_shot_detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) = delete;
  ~Receiver() {
    if (!slot_) return;
    std::lock_guard lock(slot_->mutex);
    slot_->receiver_gone = true;
    slot_->message.reset();
  }

  // The message, or nothing when `limit` passed or the sender went away without sending.
  template <class Rep, class Period>
  std::optional<T> receive_for(std::chrono::duration<Rep, Period> limit) {
    if (!slot_) return std::nullopt;
    std::unique_lock lock(slot_->mutex);
    slot_->changed.wait_for(lock, limit, [&] { return slot_->message || slot_->sender_gone; });
    std::optional<T> out = std::move(slot_->message);
    slot_->message.reset();
    return out;
  }

 private:
  std::shared_ptr<one_shot_detail::Slot<T>> slot_;
};

// The two ends of a new channel.
template <class T>
struct OneShot {
  Sender<T> sender;
  Receiver<T> receiver;
};

template <class T>
OneShot<T> one_shot() {
  auto slot = std::make_shared<one_shot_detail::Slot<T>>();
  return OneShot<T>{Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace kalemba
