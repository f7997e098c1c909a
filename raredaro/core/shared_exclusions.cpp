/*
 * Every member takes the one mutex, so the user count and the list pointer change together.
 */
#include "raredaro/core/shared_exclusions.h"

#include <utility>

namespace raredaro {

void SharedExclusions::addUser() {
    km::LockGuard lock(mutex_);
    ++users_;
}

void SharedExclusions::removeUser() {
    // Declared before the lock, so it is destroyed after the lock is released and the list is
    // freed unlocked.
    std::shared_ptr<const ExclusionList> last;  // freed outside the lock
    km::LockGuard lock(mutex_);
    if (users_ > 0 && --users_ == 0) last = std::move(list_);
}

void SharedExclusions::publish(std::shared_ptr<const ExclusionList> list) {
    km::LockGuard lock(mutex_);
    list_.swap(list);
}

std::shared_ptr<const ExclusionList> SharedExclusions::current() const {
    km::LockGuard lock(mutex_);
    return list_;
}

}  // namespace raredaro
