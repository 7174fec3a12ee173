#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/robot/RobotController.h"

namespace brisquel::sim {

// The discs of the virtual unit and where each one is. A disc is its identity (1, 2, ... in
// the order discs were loaded), its medium file (empty while blank; what a burner wrote
// after) and, once printed, the picture of its label. The medium file lives in the disc
// folder while the disc is anywhere but in a burner, and is the burner's "disc" file while
// the disc lies in the burner tray: moving a disc in or out of the tray renames the file.
//
// Baskets are stacks: a pick takes the disc loaded last. Thread-safe.
class DiscModel {
public:
    using Place = RobotController::Place;

    struct Disc {
        int id = 0;
        Place place = Place::LeftBasket;
        std::filesystem::path medium;
        std::filesystem::path picture;  // empty until printed
        // The disc was put into the burner tray at some time: a burn may have begun on it,
        // so it is a blank no more, whatever its medium holds (a burn that failed writing
        // nothing leaves it empty).
        bool reachedBurner = false;
    };

    // `discFolder` holds the media and pictures of discs outside the burner; `burnerFolder`
    // is the folder of the burner whose tray the arm reaches (its medium is "disc" there).
    DiscModel(std::filesystem::path discFolder, std::filesystem::path burnerFolder);

    // Puts `count` blank discs (new empty medium files) on top of an input basket; their ids,
    // or nothing with the reason in `error`.
    std::optional<std::vector<int>> AddBlanks(Place basket, int count, std::string* error = nullptr);
    // Moves the top disc of `from` to `to`; false (and nothing moved) with the reason when
    // `from` is empty, the burner tray already holds a disc, or a file cannot be moved.
    bool Move(Place from, Place to, std::string* error = nullptr);
    // The disc at the top of a place.
    std::optional<Disc> Top(Place place) const;
    std::optional<Disc> Find(int id) const;
    // Discs at a place, bottom first.
    std::vector<int> At(Place place) const;
    int Count(Place place) const;
    std::vector<Disc> Discs() const;
    // The path a printed picture of the disc is kept at, and records it as printed.
    std::filesystem::path PicturePath(int id) const;
    void SetPrinted(int id);

    static std::string_view PlaceName(Place place);
    // "left", "right", ... back to the place; nullopt for any other text.
    static std::optional<Place> PlaceFromName(std::string_view name);
    static constexpr int kPlaces = 7;

private:
    std::filesystem::path MediumPathFor(int id, Place place) const;

    mutable std::mutex mutex_;
    std::filesystem::path discFolder_;
    std::filesystem::path burnerFolder_;
    std::map<int, Disc> discs_;
    std::vector<int> places_[kPlaces];
    int nextId_ = 1;
};

}  // namespace brisquel::sim
