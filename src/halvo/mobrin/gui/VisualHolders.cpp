/*
 * Keeps the process-wide overlay pointer in an atomic without owning the object; one load serves
 * both the null check and the call after it.
 */
#include "halvo/mobrin/gui/VisualHolders.h"

#include <atomic>

namespace halvo::mobrin {

namespace {
std::atomic<MobrinVisualHoldersManager*> g_manager{nullptr};
}  // namespace

MobrinVisualHoldersManager* visual_holders_manager() { return g_manager.load(); }

void set_visual_holders_manager(MobrinVisualHoldersManager* manager) { g_manager = manager; }

bool visual_holders_shown() {
  const MobrinVisualHoldersManager* manager = g_manager.load();
  return manager != nullptr && manager->is_shown();
}

}  // namespace halvo::mobrin
