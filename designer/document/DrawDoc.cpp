/*
 * Keeps one label document in memory and moves it between label files, the undo manager and the
 * current printer's profile section. Opening parses the file into a separate LabelContent and only
 * then resets the document and moves the parts in, while saving lends the objects out for the
 * write and takes them back. The data fields live in a process-wide list, so they are replaced and
 * cleared together with the areas. The template index and the three diameters are resolved on
 * first use from the profile, which is why the template list and printer name must be set before
 * their getters run.
 */
#include "designer/document/DrawDoc.h"

#include <algorithm>
#include <cmath>

#include "common/ReadFileBytes.h"
#include "common/SafeSave.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/settings/Key.h"

namespace brisquel::designer {
namespace {

// The designer's profile: the user's key of the program, one section per printer.
settings::Key ProfileKey(const std::string& section) {
    return settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\" + section);
}

// Labels are small; a file larger than this is not one.
constexpr std::size_t kMaxLabelFileBytes = std::size_t{64} << 20;

}  // namespace

CDrawDoc::CDrawDoc() = default;

// Destroying a document also empties the process-wide data field list, through ResetAreas.
CDrawDoc::~CDrawDoc() {
    ResetAreas();
}

// The callback captures nothing, so the document travels as the void pointer and is cast back; the
// pointer registered must therefore be a CDrawDoc.
void CDrawDoc::RegisterWithUndo() {
    if (CUndoManager* undo = TheUndoManager())
        undo->Register(this, 100, [](void* owner, const UndoNotification& n) {
            static_cast<CDrawDoc*>(owner)->SetModifiedFlag(n.modified);
        });
}

// Tells listeners about real changes only. New, Open and Save assign modified_ directly instead
// and call onStateChanged themselves, because the path may change while the flag does not.
void CDrawDoc::SetModifiedFlag(bool modified) {
    if (modified == modified_) return;
    modified_ = modified;
    if (onStateChanged) onStateChanged();
}

bool CDrawDoc::OnNewDocument() {
    ResetAreas();
    modified_ = false;
    pathName_.clear();
    RegisterWithUndo();
    if (onStateChanged) onStateChanged();
    return true;
}

// When designerLabelOnly is off, an empty file or a declined foreign file still succeeds: the
// document is reset, nothing is copied in, and it takes the path.
bool CDrawDoc::OnOpenDocument(const std::filesystem::path& path, std::string* error, bool designerLabelOnly) {
    std::string bytes;
    if (!ReadFileBytes(path, &bytes, error, kMaxLabelFileBytes)) return false;
    if (designerLabelOnly && bytes.empty()) {
        if (error != nullptr) *error = "the label file is empty";
        return false;
    }
    LabelContent content;
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const LabelReadResult result =
        ReadLabelFile(span, designerLabelOnly ? ForeignFilePrompter{} : prompter_, content, error);
    if (result == LabelReadResult::Failed) return false;
    if (designerLabelOnly && result == LabelReadResult::Declined) {
        if (error != nullptr) *error = "not a label file of this designer";
        return false;
    }

    // From here on the document changes, so every refusal has to come before this line. The reset
    // also has to precede the data field assignment below, since it empties that list.
    ResetAreas();
    RegisterWithUndo();
    tagRead_ = content.tag;
    if (result == LabelReadResult::Read && !bytes.empty()) {
        // A file without a template index keeps the current choice.
        if (content.templateIndex) templateIndex_ = *content.templateIndex;
        outerDiameter_ = content.outerDiameter;
        innerDiameter_ = content.innerDiameter;
        bandHeight_ = content.bandHeight;
        papers_ = content.papers;
        // Text objects substitute the fields when they lay themselves out.
        TheDataFieldList() = std::move(content.dataFields);
        for (int area = 0; area < kAreaCount; ++area) {
            objects_[area] = std::move(content.objects[area]);
            for (auto& object : objects_[area]) {
                object->document = this;
                object->UpdateLayout();
            }
        }
    }
    // Relative picture and data-file names are taken from here; the process's working
    // folder is never changed.
    documentFolder_ = std::filesystem::absolute(path).parent_path().string();
    // The flag is assigned directly so that listeners are told once, when flag and path are both
    // final.
    modified_ = false;
    pathName_ = path;
    if (onStateChanged) onStateChanged();
    return true;
}

// The path and the cleared modified flag are taken over only after the file has been written, so a
// failed save still counts as unsaved.
bool CDrawDoc::OnSaveDocument(const std::filesystem::path& path, std::string* error) {
    if (CUndoManager* undo = TheUndoManager()) undo->Clear(this);
    LabelContent content;
    content.templateIndex = templateIndex_;
    // The getters are used instead of the members because an unresolved diameter is held as -1;
    // they settle the value before it is written.
    content.outerDiameter = GetOuterDiameter();
    content.innerDiameter = GetInnerDiameter();
    content.bandHeight = GetBusDiameter();
    content.papers = papers_;
    // The writer only reads the objects: lend them for the call and take them back.
    for (int area = 0; area < kAreaCount; ++area) content.objects[area] = std::move(objects_[area]);
    // The fields are copied, not lent, because the list stays in use. Code placed between the two
    // object loops would find the document without its objects.
    content.dataFields = TheDataFieldList();
    const std::vector<std::uint8_t> bytes = WriteLabelFile(content);
    for (int area = 0; area < kAreaCount; ++area) objects_[area] = std::move(content.objects[area]);

    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!SaveFileAtomically(path, view, error)) return false;
    pathName_ = path;
    modified_ = false;
    if (onStateChanged) onStateChanged();
    return true;
}

// The undo manager is cleared first, while the objects still exist.
void CDrawDoc::ResetAreas() {
    if (CUndoManager* undo = TheUndoManager()) undo->Clear(this);
    for (int area = 0; area < kAreaCount; ++area) {
        objects_[area].clear();
        papers_[area].colour = 0xFFFFFF;
        papers_[area].colour2 = 0;
        papers_[area].picturePath.clear();
        // A negative style makes DrawPaper fill with the plain colour, here white, instead of a
        // pattern.
        papers_[area].hatchStyle = -1;
    }
    TheDataFieldList().clear();
}

// Every area number outside the valid range, not just -1, means the current area. currentArea
// itself is not checked, so whoever sets it must keep it in range.
ObjectList& CDrawDoc::Objects(int area) {
    return objects_[AreaIndex(area)];
}

const ObjectList& CDrawDoc::Objects(int area) const {
    return objects_[AreaIndex(area)];
}

// The object must not be null. It goes to the end of the list and is therefore painted on top; the
// returned pointer stays owned by the document. The modified flag is left to the caller.
CDrawObj* CDrawDoc::AddObject(std::unique_ptr<CDrawObj> object) {
    CDrawObj* raw = object.get();
    raw->document = this;
    objects_[currentArea].push_back(std::move(object));
    raw->UpdateLayout();
    return raw;
}

std::unique_ptr<CDrawObj> CDrawDoc::RemoveObject(CDrawObj* object) {
    auto& list = objects_[currentArea];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; });
    std::unique_ptr<CDrawObj> removed;
    if (it != list.end()) {
        // The pointer is moved out before the erase, which would otherwise destroy the object.
        removed = std::move(*it);
        list.erase(it);
    }
    // Runs even when the object was not found. A removed object is already off the list but still
    // alive here, held by the local pointer.
    if (onObjectRemoved) onObjectRemoved(object);
    return removed;
}

CDrawObj* CDrawDoc::GetNextObject(const CDrawObj* object) const {
    const auto& list = objects_[currentArea];
    // Comparing i + 1 keeps an empty list from wrapping the unsigned size. The last object and an
    // unknown one both give null.
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].get() == object) return list[i + 1].get();
    return nullptr;
}

// Positions count from 1 so that 0 can mean absent: the third object gives 3.
int CDrawDoc::IndexOfObject(const ObjectList& list, const CDrawObj* object) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == object) return static_cast<int>(i) + 1;
    return 0;
}

const PAPERINFO& CDrawDoc::Paper(int area) const {
    return papers_[AreaIndex(area)];
}

void CDrawDoc::SetPicturePlacement(int x, int y, double scale) {
    papers_[currentArea].offsetX = x;
    papers_[currentArea].offsetY = y;
    papers_[currentArea].scale = scale;
}

void CDrawDoc::GetPicturePlacement(int& x, int& y, double& scale) const {
    x = papers_[currentArea].offsetX;
    y = papers_[currentArea].offsetY;
    scale = papers_[currentArea].scale;
}

void CDrawDoc::SetBackgroundPicture(const std::string& path) {
    PAPERINFO& paper = papers_[currentArea];
    paper.picturePath = path;
    paper.fit = IsPrinterTemplate() ? 1 : 0;
    // Mode 4 is the one DrawPaper paints as a single picture; the other modes tile it.
    paper.wrapMode = 4;
    paper.offsetX = 0;
    paper.offsetY = 0;
    paper.scale = 1.0;
    paper.hatchStyle = -1;
    paper.colour = 0xFFFFFF;
}

int CDrawDoc::GetTemplateCount() const {
    return templates_ ? static_cast<int>(templates_->size()) : 0;
}

// The default index may read and even write the profile through GetTemplateIndex. The pointer
// leads into the main window's list and is valid only while that list is unchanged.
const CTemplateFile* CDrawDoc::GetTemplate(int index) {
    if (index == -1) index = GetTemplateIndex();
    if (index < 0 || index >= GetTemplateCount()) return nullptr;
    return &(*templates_)[static_cast<std::size_t>(index)];
}

int CDrawDoc::GetTemplateIndex() {
    const int count = GetTemplateCount();
    if (templateIndex_ >= 0 && templateIndex_ < count) return templateIndex_;
    templateIndex_ = ReadProfileInt("Template", 0);
    // An index outside the list is replaced by 0 in the profile too: 7 with five templates becomes
    // 0. With no templates loaded this would overwrite the saved choice.
    if (templateIndex_ < 0 || templateIndex_ >= count) SetTemplateIndex(0);
    return templateIndex_;
}

void CDrawDoc::SetTemplateIndex(int index) {
    templateIndex_ = index;
    WriteProfileInt("Template", index);
}

bool CDrawDoc::IsPrinterTemplate() {
    const CTemplateFile* t = GetTemplate();
    return t != nullptr && t->kind == CTemplateFile::Printer;
}

int CDrawDoc::GetTemplateObjectCount() {
    const CTemplateFile* t = GetTemplate();
    return t ? static_cast<int>(t->objects.size()) : 0;
}

const CTemplateFile::CTemplateObject* CDrawDoc::GetTemplateObject(int index) {
    const CTemplateFile* t = GetTemplate();
    if (t == nullptr || index < 0 || index >= static_cast<int>(t->objects.size())) return nullptr;
    return &t->objects[static_cast<std::size_t>(index)];
}

int CDrawDoc::FindTemplateObject(int area) {
    // Template objects number their areas from 1, so area 0 looks for 1. The result is 0 without a
    // match too, so callers pass it to GetTemplateObject, which checks it.
    const int wanted = AreaIndex(area) + 1;
    const CTemplateFile* t = GetTemplate();
    if (t == nullptr) return 0;
    for (std::size_t i = 0; i < t->objects.size(); ++i)
        if (t->objects[i].areaNumber == wanted) return static_cast<int>(i);
    return 0;
}

// Picks the shape nearest to the document's diameters. A candidate must be no worse than the best
// so far in all three measures, so after one that is off by 0.05 in hole and outer diameter, one
// with the exact outer diameter but a hole off by 0.55 is passed over. Equal matches go to the
// later one.
int CDrawDoc::FindPrinterTemplateObject() {
    const CTemplateFile* t = GetTemplate();
    if (t == nullptr) return 0;
    const double outer = GetOuterDiameter(), inner = GetInnerDiameter(), band = GetBusDiameter();
    // A band narrower than the diameter means a disc with two flat sides; such shapes match only
    // each other.
    const bool documentCut = outer > band;
    double bestHole = 4.73, bestOuter = 4.73, bestBand = 4.73;
    int result = 0;
    for (std::size_t i = 0; i < t->objects.size(); ++i) {
        const auto& o = t->objects[i];
        const bool objectCut = o.widthOrDiameter > o.bandHeight;
        const double dHole = std::fabs(o.heightOrHoleDiameter - inner);
        const double dOuter = std::fabs(o.widthOrDiameter - outer);
        const double dBand = std::fabs(o.bandHeight - band);
        if (objectCut == documentCut && dHole <= bestHole && dOuter <= bestOuter && dBand <= bestBand) {
            bestHole = dHole;
            bestOuter = dOuter;
            bestBand = dBand;
            result = static_cast<int>(i);
        }
    }
    return result;
}

PixelSize CDrawDoc::GetAreaSize(int objectIndex, double dpiX, double dpiY) {
    if (IsPrinterTemplate()) {
        const double d = GetOuterDiameter();
        return {static_cast<int>(d * dpiX), static_cast<int>(d * dpiY)};
    }
    const auto* o = GetTemplateObject(objectIndex);
    if (o == nullptr) return {};
    // For a disc the second measure is its hole, so the width serves both ways. Sizes are cut to
    // whole pixels: 4.625 inches at 100 dpi gives 462.
    const double height = o->shape == CTemplateFile::Disc ? o->widthOrDiameter : o->heightOrHoleDiameter;
    return {static_cast<int>(o->widthOrDiameter * dpiX), static_cast<int>(height * dpiY)};
}

PixelSize CDrawDoc::GetPageSize(double dpiX, double dpiY) {
    const CTemplateFile* t = GetTemplate();
    if (t == nullptr) return {};
    return {static_cast<int>(t->pageWidth * dpiX), static_cast<int>(t->pageHeight * dpiY)};
}

// A backslash would open a further key level, so \\srv\laser becomes __srv_laser.
std::string CDrawDoc::GetSectionName(const std::string& printerName) {
    std::string section = printerName;
    std::replace(section.begin(), section.end(), '\\', '_');
    std::replace(section.begin(), section.end(), '/', '_');
    return section;
}

int CDrawDoc::ReadProfileInt(const char* name, int fallback) const {
    const auto value = ProfileKey(GetSectionName(printerName_)).GetDword(name);
    return value ? static_cast<int>(*value) : fallback;
}

std::string CDrawDoc::ReadProfileString(const char* name, const std::string& fallback) const {
    const auto value = ProfileKey(GetSectionName(printerName_)).GetString(name);
    return value ? *value : fallback;
}

void CDrawDoc::WriteProfileInt(const char* name, int value) const {
    ProfileKey(GetSectionName(printerName_)).SetDword(name, static_cast<std::uint32_t>(value));
}

double CDrawDoc::GetTemplateBleed() const {
    return ReadProfileInt("TemplateBleed", 130) / 1000.0;
}

void CDrawDoc::SetTemplateBleed(double inches) {
    WriteProfileInt("TemplateBleed", static_cast<int>(inches * 1000));
}

// The profile value wins, then the first template object's measure, then the built-in one. Once
// resolved, a value stays until a setter or an opened file replaces it, even if the template or
// printer changes.
double CDrawDoc::CachedDiameter(double& cache, const char* valueName, int fallbackThousandths,
                                double CTemplateFile::CTemplateObject::*member) {
    if (cache >= 0) return cache;
    int fallback = fallbackThousandths;
    if (const CTemplateFile* t = GetTemplate(); t != nullptr && !t->objects.empty())
        fallback = static_cast<int>(1000 * (t->objects[0].*member));
    cache = ReadProfileInt(valueName, fallback) / 1000.0;
    return cache;
}

double CDrawDoc::GetOuterDiameter() {
    return CachedDiameter(outerDiameter_, "OuterDia", 4700, &CTemplateFile::CTemplateObject::widthOrDiameter);
}

double CDrawDoc::GetInnerDiameter() {
    return CachedDiameter(innerDiameter_, "InnerDia", 1450,
                          &CTemplateFile::CTemplateObject::heightOrHoleDiameter);
}

double CDrawDoc::GetBusDiameter() {
    return CachedDiameter(bandHeight_, "BusDia", 4720, &CTemplateFile::CTemplateObject::bandHeight);
}

// The member keeps the exact inches while the profile gets whole thousandths. With write off, only
// this document changes.
void CDrawDoc::SetDiameter(double& cache, const char* valueName, double inches, bool write) {
    cache = inches;
    if (write) WriteProfileInt(valueName, static_cast<int>(inches * 1000));
    if (onInvalidate) onInvalidate();
    SetModifiedFlag(true);
}

void CDrawDoc::SetOuterDiameter(double inches, bool write) {
    SetDiameter(outerDiameter_, "OuterDia", inches, write);
}

void CDrawDoc::SetInnerDiameter(double inches, bool write) {
    SetDiameter(innerDiameter_, "InnerDia", inches, write);
}

void CDrawDoc::SetBusDiameter(double inches, bool write) {
    SetDiameter(bandHeight_, "BusDia", inches, write);
}

}  // namespace brisquel::designer
