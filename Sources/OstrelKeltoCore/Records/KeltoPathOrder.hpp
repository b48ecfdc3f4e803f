#pragma once

#include "OstrelStorageCore/StorageInventory.hpp"

#include <optional>
#include <vector>

namespace ostrel {

class KeltoCrew;

/// Every node of a scan in byte order of its path (the root, a prefix of every other path, first),
/// as sorting the paths would give it, but found by sorting each folder's names on its own: all
/// paths below an entry continue its name with "/", so a folder's names, each taken once for the
/// entry itself and once followed by "/" for what lies below it, sort the whole paths of that
/// folder. Empty when the nodes are not one tree whose paths extend their parents' paths. The
/// folders' names are sorted on the crew's threads too when one is given.
std::optional<std::vector<const StorageNode*>> keltoPathOrder(const StorageInventory& inventory,
                                                              KeltoCrew* crew = nullptr);

} // namespace ostrel
