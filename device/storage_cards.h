// Storage cards: folders in the device root with a capacity of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

struct StorageCard {
    std::string name;
    std::uint64_t capacity = 0;
};

// Cards currently inserted, in insertion order.
std::vector<StorageCard> storage_cards();

// Inserts a card: its folder appears in the device root. A card removed earlier comes
// back with the files it held. False when the name is not a plain folder name.
bool insert_card(const std::string& name, std::uint64_t capacity);

// Removes a card: its folder leaves the device root (kept aside for a later insert).
bool remove_card(const std::string& name);

struct SpaceInfo {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};

// Space of the volume that holds the host path: a card's capacity less what its files
// take, or the host file system's figures.
std::optional<SpaceInfo> space_for(const std::string& host_path);

}  // namespace device
