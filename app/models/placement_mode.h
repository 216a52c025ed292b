#pragma once
// What a click on the page places.
namespace vellumor {

enum class PlacementMode { none, note, stamp, signature };

}  // namespace vellumor
