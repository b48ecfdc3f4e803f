// What a record of the recovery journal tells the user about its item, by where the item went.
// Stored in the journal as they stand here.
#pragma once

namespace ostrel::kelto::recordMessage {

inline constexpr const char* preparing = "Preparing";
inline constexpr const char* staged = "Original is safely staged for verification.";
inline constexpr const char* trashed =
    "Moved to Trash. Space is released only when Trash is emptied separately.";
inline constexpr const char* unconfirmed = "macOS did not confirm the moved item. Check Trash in Finder.";
/// Put before the failure's sentence of an item that left staging without a confirmed Trash move.
inline constexpr const char* checkTrashPrefix = "Check Trash in Finder. ";
inline constexpr const char* retainedInStaging = "Original destination is unavailable. Item is retained in "
                                                 "recovery staging; restore it or reveal it in Finder.";
inline constexpr const char* stagedAppReturned =
    "The application was restarted, replaced or changed. It was moved back to its original folder.";
inline constexpr const char* restored = "Restored to its original folder.";
inline constexpr const char* interruptedStaged =
    "Interrupted operation. Restore this item to its original folder.";
inline constexpr const char* interruptedInPlace = "Original item is still in place. Nothing was removed.";
inline constexpr const char* interruptedUnknown =
    "Operation was interrupted. Check the recorded location and Trash in Finder.";

} // namespace ostrel::kelto::recordMessage
