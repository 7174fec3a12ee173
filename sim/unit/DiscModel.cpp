/*
 * Tracks numbered discs through the places of the unit and keeps each medium file in step with its
 * disc's place. AddBlanks creates a file and an entry in discs_; Move shifts the id between the
 * stacks in places_ and renames the file when the tray is involved. Every id in a stack therefore
 * has an entry in discs_. Methods that touch discs_ or places_ hold mutex_ and hand out copies,
 * while the path helpers take no lock, since they read only the folders set at construction.
 */
#include "sim/unit/DiscModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/unit/CdImageMedium.h"

namespace brisquel::sim {

namespace {

// Indexed by the numeric value of Place: PlaceFromName casts the index straight back, so the order
// here has to follow the enum's.
constexpr std::string_view kNames[DiscModel::kPlaces] = {"left",    "right",  "arm", "burner",
                                                         "printer", "output", "ramp"};

std::size_t Index(DiscModel::Place place) {
    return static_cast<std::size_t>(place);
}

}  // namespace

DiscModel::DiscModel(std::filesystem::path discFolder, std::filesystem::path burnerFolder)
    : discFolder_(std::move(discFolder)), burnerFolder_(std::move(burnerFolder)) {}

std::string_view DiscModel::PlaceName(Place place) {
    return kNames[Index(place)];
}

std::optional<DiscModel::Place> DiscModel::PlaceFromName(std::string_view name) {
    for (int i = 0; i < kPlaces; ++i)
        if (kNames[i] == name) return static_cast<Place>(i);
    return std::nullopt;
}

std::filesystem::path DiscModel::MediumPathFor(int id, Place place) const {
    // The tray has one fixed file name whatever the id: disc 3 is disc-3.img in a basket and disc
    // in the tray.
    if (place == Place::BurnerTray) return burnerFolder_ / "disc";
    return discFolder_ / ("disc-" + std::to_string(id) + ".img");
}

std::filesystem::path DiscModel::PicturePath(int id) const {
    return discFolder_ / ("disc-" + std::to_string(id) + ".png");
}

std::optional<std::vector<int>> DiscModel::AddBlanks(Place basket, int count, std::string* error) {
    std::lock_guard lock(mutex_);
    if (basket != Place::LeftBasket && basket != Place::RightBasket) {
        if (error) *error = "blanks go into an input basket";
        return std::nullopt;
    }
    // A count of zero or less gives an empty list, not nullopt.
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        const int id = nextId_;
        const auto medium = MediumPathFor(id, basket);
        // Ids start at 1 in each DiscModel, so a file of this name may be left from an earlier
        // run; O_TRUNC empties it.
        const int fd = ::open(medium.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error) *error = "Cannot make " + medium.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        ::close(fd);
        // The id is used up only once its file exists, so after a failed open the next call takes
        // the same number.
        ++nextId_;
        discs_[id] = Disc{id, basket, medium, {}, false};
        places_[Index(basket)].push_back(id);
        ids.push_back(id);
    }
    return ids;
}

bool DiscModel::Move(Place from, Place to, std::string* error) {
    std::lock_guard lock(mutex_);
    auto& source = places_[Index(from)];
    if (source.empty()) {
        if (error) *error = "no disc at " + std::string(PlaceName(from));
        return false;
    }
    // There is only one tray file name, so a second disc's medium would replace the first's.
    if (to == Place::BurnerTray && !places_[Index(to)].empty()) {
        if (error) *error = "the burner tray already holds disc " + std::to_string(places_[Index(to)].back());
        return false;
    }
    const int id = source.back();
    Disc& disc = discs_[id];
    const auto medium = MediumPathFor(id, to);
    // Left to arm keeps the path and touches no file; arm to tray renames disc-3.img to disc, and
    // leaving the tray renames it back. The file moves before the stacks change, so a failure
    // returns with the model as it was.
    if (medium != disc.medium) {
        std::error_code failure;
        MoveMedium(disc.medium, medium, failure);
        if (failure) {
            if (error) *error = "Cannot move " + disc.medium.string() + ": " + failure.message();
            return false;
        }
        disc.medium = medium;
    }
    source.pop_back();
    places_[Index(to)].push_back(id);
    disc.place = to;
    if (to == Place::BurnerTray) disc.reachedBurner = true;
    return true;
}

std::optional<DiscModel::Disc> DiscModel::Top(Place place) const {
    std::lock_guard lock(mutex_);
    const auto& at = places_[Index(place)];
    if (at.empty()) return std::nullopt;
    return discs_.at(at.back());
}

std::optional<DiscModel::Disc> DiscModel::Find(int id) const {
    std::lock_guard lock(mutex_);
    const auto it = discs_.find(id);
    if (it == discs_.end()) return std::nullopt;
    return it->second;
}

std::vector<int> DiscModel::At(Place place) const {
    std::lock_guard lock(mutex_);
    return places_[Index(place)];
}

int DiscModel::Count(Place place) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(places_[Index(place)].size());
}

std::vector<DiscModel::Disc> DiscModel::Discs() const {
    std::lock_guard lock(mutex_);
    std::vector<Disc> all;
    // The map is keyed by id, so the list comes in loading order.
    for (const auto& [id, disc] : discs_) all.push_back(disc);
    return all;
}

void DiscModel::SetPrinted(int id) {
    std::lock_guard lock(mutex_);
    // Only the path is recorded, without looking for the file, and an unknown id changes nothing.
    // PicturePath can be called here because it does not lock mutex_, which this thread already
    // holds.
    if (auto it = discs_.find(id); it != discs_.end()) it->second.picture = PicturePath(id);
}

}  // namespace brisquel::sim
