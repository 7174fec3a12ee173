#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include "designer/document/DataField.h"
#include "designer/document/DrawObj.h"
#include "designer/document/LabelFile.h"
#include "designer/document/PaperInfo.h"
#include "designer/document/TemplateFile.h"

namespace brisquel::designer {

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The label document: three label areas, each with its paper and its object list (painted
// from the front of the list to the back), bound to the printable shapes of the current
// template. Created once by the main window and reused by New and Open. Lives on the
// user-interface thread.
// What the editing view adds to a paint of an area: the handles of its selection (when it is
// the active view), the grid, the perforations and the mask around the printable shape.
struct AreaView {
    std::vector<const CDrawObj*> selection;
    bool active = true;
};

class CDrawDoc {
public:
    CDrawDoc();
    ~CDrawDoc();
    CDrawDoc(const CDrawDoc&) = delete;
    CDrawDoc& operator=(const CDrawDoc&) = delete;

    // Lifecycle. Open reads the whole file before it changes anything: a damaged file leaves
    // the document as it was and says why in `error`. Save replaces the file atomically.
    bool OnNewDocument();
    // `designerLabelOnly`: an empty or foreign file is refused like a damaged one, unasked.
    bool OnOpenDocument(const std::filesystem::path& path, std::string* error = nullptr,
                        bool designerLabelOnly = false);
    bool OnSaveDocument(const std::filesystem::path& path, std::string* error = nullptr);
    void ResetAreas();

    // Object lists; area -1 is the current area.
    ObjectList& Objects(int area = -1);
    const ObjectList& Objects(int area = -1) const;
    CDrawObj* AddObject(std::unique_ptr<CDrawObj> object);
    // Unlinks the object from the current area's list and hands it back (null when absent).
    std::unique_ptr<CDrawObj> RemoveObject(CDrawObj* object);
    CDrawObj* GetNextObject(const CDrawObj* object) const;
    static int IndexOfObject(const ObjectList& list, const CDrawObj* object);

    // Paper of the current area (setters) or of an area (getters; -1 the current one).
    const PAPERINFO& Paper(int area = -1) const;
    void SetPaper(const PAPERINFO& paper) { papers_[currentArea] = paper; }
    void SetBackgroundColor(std::uint32_t colour) { papers_[currentArea].colour = colour; }
    void SetBackgroundColor2(std::uint32_t colour) { papers_[currentArea].colour2 = colour; }
    void SetHatchStyle(int style) { papers_[currentArea].hatchStyle = style; }
    void SetPicturePath(std::string path) { papers_[currentArea].picturePath = std::move(path); }
    void SetPictureWrapMode(int mode) { papers_[currentArea].wrapMode = mode; }
    void SetPictureFit(std::uint8_t fit) { papers_[currentArea].fit = fit; }
    void SetPictureOffsetX(int x) { papers_[currentArea].offsetX = x; }
    void SetPictureOffsetY(int y) { papers_[currentArea].offsetY = y; }
    void SetPictureScale(double scale) { papers_[currentArea].scale = scale; }
    void SetPicturePlacement(int x, int y, double scale);
    void GetPicturePlacement(int& x, int& y, double& scale) const;
    std::uint32_t GetBackgroundColor(int area = -1) const { return Paper(area).colour; }
    std::uint32_t GetBackgroundColor2(int area = -1) const { return Paper(area).colour2; }
    int GetHatchStyle(int area = -1) const { return Paper(area).hatchStyle; }
    const std::string& GetPicturePath(int area = -1) const { return Paper(area).picturePath; }
    int GetPictureWrapMode(int area = -1) const { return Paper(area).wrapMode; }
    std::uint8_t GetPictureFit(int area = -1) const { return Paper(area).fit; }
    int GetPictureOffsetX(int area = -1) const { return Paper(area).offsetX; }
    int GetPictureOffsetY(int area = -1) const { return Paper(area).offsetY; }
    double GetPictureScale(int area = -1) const { return Paper(area).scale; }
    // A picture printed as the whole page: fitted on a disc printer, centred on a sheet.
    void SetBackgroundPicture(const std::string& path);

    // Templates: the list is the main window's, loaded at start-up; never empty in use.
    void SetTemplates(const std::vector<CTemplateFile>* templates) { templates_ = templates; }
    int GetTemplateCount() const;
    const CTemplateFile* GetTemplate(int index = -1);
    int GetTemplateIndex();
    void SetTemplateIndex(int index);
    bool IsPrinterTemplate();
    int GetTemplateObjectCount();
    const CTemplateFile::CTemplateObject* GetTemplateObject(int index);
    int FindTemplateObject(int area = -1);
    int FindPrinterTemplateObject();
    PixelSize GetAreaSize(int objectIndex, double dpiX, double dpiY);
    PixelSize GetPageSize(double dpiX, double dpiY);

    // Per-printer profile values (thousandths of an inch in the profile).
    double GetTemplateBleed() const;
    void SetTemplateBleed(double inches);
    double GetOuterDiameter();
    double GetInnerDiameter();
    double GetBusDiameter();
    void SetOuterDiameter(double inches, bool write);
    void SetInnerDiameter(double inches, bool write);
    void SetBusDiameter(double inches, bool write);

    // The label printer; its name in profile-section form names the per-printer section.
    void SetPrinterName(std::string name) { printerName_ = std::move(name); }
    const std::string& GetPrinterName() const { return printerName_; }
    static std::string GetSectionName(const std::string& printerName);

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified);
    const std::filesystem::path& GetPathName() const { return pathName_; }
    const std::string& GetTagRead() const { return tagRead_; }
    const std::string& GetDocumentFolder() const { return documentFolder_; }
    void SetForeignFilePrompter(ForeignFilePrompter prompter) { prompter_ = std::move(prompter); }

    // The one entry for painting: on screen the current area with the view's extras; while
    // printing, the page bitmap (colour-adjusted) or, with wholePagePicture, the current
    // area's picture as the page, drawn into (0, 0, W, H) of a painter mapped to page pixels.
    void Draw(QPainter& painter, double dpiX, double dpiY, bool printing, bool drawObjects,
              bool wholePagePicture, const AreaView* view = nullptr);
    // Rendering. Areas are drawn around the painter's origin in units of 1/dpi inch, y up;
    // objects keep their 1/300 inch and are scaled to the resolution.
    // With `onlyObjects`, only the objects whose index in the area it takes are drawn.
    void DrawArea(QPainter& painter, double dpiX, double dpiY, int area, bool drawObjects,
                  const AreaView* view = nullptr,
                  const std::function<bool(std::size_t)>* onlyObjects = nullptr);
    // The whole page with every printable shape of the template showing its area, rotated
    // and clipped to the shape with the bleed. White or transparent where nothing is drawn.
    QImage RenderToBitmap(double dpiX, double dpiY, bool drawObjects, bool whiteBackground);
    // The same page handed to `take` `bandRows` rows at a time, top down, in straight RGBA8888
    // (`top` is the band's first page row): the same pixels, without the whole page resident at
    // once. False when there is no page or `take` refuses a band (no band is handed after).
    bool RenderInBands(double dpiX, double dpiY, bool drawObjects, bool whiteBackground, int bandRows,
                       const std::function<bool(int top, const QImage& rows)>& take);
    // Paints rows [top, top + rows) of that page into `page` (premultiplied ARGB, the page's
    // size, filled already) and nothing else: with the whole page's transforms, clipped to the
    // rows, so the rows come out as in the whole page. Threads may paint distinct rows of one
    // buffer at once, each through a QImage of its own over it, once one call has returned
    // (the pictures are loaded and the sizes cached then).
    void PaintPageRows(QImage& page, double dpiX, double dpiY, bool drawObjects, int top, int rows,
                       const std::function<bool(std::size_t)>* onlyObjects = nullptr);
    // Makes what painting the page's rows takes (the pictures, the objects' off-screen layers)
    // without painting any, the objects on `threads` threads at once: the bands that follow
    // share it.
    void PreparePageRows(QImage& page, double dpiX, double dpiY, bool drawObjects, unsigned threads);
    // The page as it goes to the printer: the page bitmap on transparent, adjusted by the
    // printer's "Saturation" and "Gamma" profile values.
    QImage RenderPrintedPage(double dpiX, double dpiY, bool drawObjects);
    // What RenderPrintedPage does before it renders: the data fields' texts take the values of
    // the moment; gives the printer's colour adjustment (for AdjustColours).
    struct PrintedColours {
        double saturation = 1.0, gamma = 1.0;
    };
    PrintedColours PreparePrintedPage();
    // Lets every object's off-screen layers go (after a printed page: they are large).
    void ReleasePaintLayers();
    // The current area's picture as the whole page, one pixel per unit, centred.
    QImage RenderPicturePage(double dpiX, double dpiY);
    void DrawPaper(QPainter& painter, double dpiX, double dpiY, int area);
    QPainterPath BuildAreaOutline(double dpiX, double dpiY, int objectIndex, bool withBleed);
    void DrawMask(QPainter& painter, double dpiX, double dpiY, const QColor& colour, int area);
    void BuildGridPaths(double dpiX, double dpiY);
    void DrawGrid(QPainter& painter, double dpiX, double dpiY);
    void DrawPerforations(QPainter& painter, double dpiX, double dpiY);
    // Saturation through the luminance colour matrix, then the gamma, in place; 1.0 leaves
    // the picture as it is.
    static void AdjustColours(QImage& image, double saturation, double gamma);
    // The four grid paths: fine and coarse metric, fine and coarse inch.
    const QPainterPath& GridPath(int which) const { return gridPaths_[static_cast<std::size_t>(which & 3)]; }

    // Told when an object leaves the document (views drop it from their selection) and when
    // everything must be redrawn.
    std::function<void(CDrawObj*)> onObjectRemoved;
    std::function<void()> onInvalidate;
    // Told when one object must be redrawn (an edit made without a view).
    std::function<void(CDrawObj*)> onObjectInvalidated;
    // Told when the modified flag or the path changes (what a window's title shows).
    std::function<void()> onStateChanged;

    int currentArea = 0;
    bool gridShown = false;

private:
    void RegisterWithUndo();
    double CachedDiameter(double& cache, const char* valueName, int fallbackThousandths,
                          double CTemplateFile::CTemplateObject::*member);
    void SetDiameter(double& cache, const char* valueName, double inches, bool write);
    int ReadProfileInt(const char* name, int fallback) const;
    void WriteProfileInt(const char* name, int value) const;
    int AreaIndex(int area) const { return (area >= 0 && area < kAreaCount) ? area : currentArea; }

    int templateIndex_ = -1;
    std::string documentFolder_;
    double outerDiameter_ = -1.0;
    double innerDiameter_ = -1.0;
    double bandHeight_ = -1.0;
    std::array<PAPERINFO, kAreaCount> papers_;
    std::array<ObjectList, kAreaCount> objects_;
    std::string tagRead_;
    const std::vector<CTemplateFile>* templates_ = nullptr;
    std::string printerName_;
    bool modified_ = false;
    std::filesystem::path pathName_;
    ForeignFilePrompter prompter_;

    std::string ReadProfileString(const char* name, const std::string& fallback) const;
    PictureCache paperPicture_;
    QRectF gridExtent_;
    std::array<QPainterPath, 4> gridPaths_;
};

}  // namespace brisquel::designer
