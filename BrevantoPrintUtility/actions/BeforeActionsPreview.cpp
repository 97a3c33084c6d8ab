/*
 * Shows what the before-print actions do to a page by painting them on its image. The actions are
 * put in run order and each works on the result of the one before; region moves and watermarks
 * paint, other types leave the image as it is. Painting is done in pixels on a copy, so the
 * caller's page is not changed, and a step that cannot be done returns the image it was given.
 */
#include "BrevantoPrintUtility/actions/BeforeActionsPreview.h"

#include <QPainter>

#include "BrevantoPrintUtility/actions/PageImage.h"
#include "shared-model/PageActionGeometry.h"

namespace brevanto::utility {

namespace {

QRectF toQt(const model::PageRect& r) { return {r.x, r.y, r.width, r.height}; }

// A drawable copy of the page's pixels, drawn on in pixels; the result
// gets the page's ratio back so that it shows at the same point size.
QImage workingCopy(const QImage& page) {
    QImage out = page.convertToFormat(QImage::Format_RGB32);
    // With a ratio of 2, one painter unit would cover two pixels and everything would land at
    // double its place and size.
    out.setDevicePixelRatio(1);
    return out;
}

QImage finished(QImage out, const QImage& page) {
    out.setDevicePixelRatio(page.devicePixelRatio());
    return out;
}

} // namespace

// Copies the stored action into the plain form that the shared placement and ordering functions
// take.
model::PrintActionConfig actionConfig(const PrintAction& action) {
    model::PrintActionConfig config;
    config.name = action.name().toStdString();
    config.type = action.type().toStdString();
    for (auto it = action.parameters().cbegin(); it != action.parameters().cend(); ++it)
        config.parameters[it.key().toStdString()] = it.value().toStdString();
    config.timing = action.timing().toStdString();
    config.order = action.order();
    return config;
}

QImage previewWatermark(const QImage& page, QSizeF points, const model::PrintActionConfig& action,
                        const std::filesystem::path& watermarks) {
    const model::WatermarkPlacement placement = model::watermarkPlacement(action);
    // The sizes in points are divisors below, so zero must not get past here.
    if (placement.image.empty() || page.isNull() || points.width() <= 0 || points.height() <= 0) return page;
    const QImage mark = loadWatermarkImage(QString::fromStdString(placement.image), watermarks);
    if (mark.isNull()) return page;
    QImage out = workingCopy(page);
    if (out.isNull()) return page;
    // Pixels, whatever the page's ratio: the rectangle scales with the page.
    const double sx = out.width() / points.width(), sy = out.height() / points.height();
    // A page of 288 by 432 points held in 576 by 864 pixels gives a scale of 2: a mark at 10, 20
    // sized 100 by 50 becomes 20, 40 sized 200 by 100.
    const QRectF box(placement.x * sx, placement.y * sy, placement.width * sx, placement.height * sy);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(placement.opacity);
    if (placement.rotation != 0) {
        // Clockwise on the page, about the rectangle's centre.
        painter.translate(box.center());
        painter.rotate(placement.rotation);
        // The origin now lies in the rectangle's centre, so a box of 200 by 100 pixels is drawn
        // from -100, -50.
        painter.drawImage(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), mark);
    } else {
        painter.drawImage(box, mark);
    }
    // The painter still refers to the image and has to let go of it before the image is moved out.
    painter.end();
    return finished(std::move(out), page);
}

QImage previewRegionMoves(const QImage& page, const std::vector<model::MoveRegion>& regions) {
    std::vector<const model::MoveRegion*> moving;
    for (const auto& region : regions)
        if (region.srcW > 0 && region.srcH > 0) moving.push_back(&region);
    if (moving.empty() || page.isNull()) return page;
    QImage out = workingCopy(page);
    if (out.isNull()) return page;
    for (const model::MoveRegion* region : moving) {
        const auto rects = model::regionMoveRects(*region, out.width(), out.height());
        const QRectF source = toQt(rects.source), destination = toQt(rects.destination);
        // What the earlier regions left is what this one cuts: the source in
        // whole pixels, inside the page.
        const QRect outer = source.toAlignedRect() & out.rect();
        if (outer.width() < 1 || outer.height() < 1) continue;
        // Copied before the source is painted white, or there would be nothing left to move.
        const QImage cut = out.copy(outer);
        // Made anew in each turn, so it has finished with the image before the next region is cut
        // from it.
        QPainter painter(&out);
        painter.fillRect(source, Qt::white);
        // The cut can reach past the source by part of a pixel on each side; the clip keeps that
        // rim out of the destination.
        painter.setClipRect(destination);
        // The destination shows only what the source held, also where the
        // two overlap.
        painter.fillRect(destination, Qt::white);
        // Shifts the cut by the distance of the move, starting at its rounded corner. With the
        // source at 10.4, the cut at 10 and the destination at 50.4, it is drawn at 50, so the
        // content lands where the exact rectangle puts it.
        painter.drawImage(QPointF(destination.x() - source.x() + outer.x(), destination.y() - source.y() + outer.y()),
                          cut);
    }
    return finished(std::move(out), page);
}

QImage previewBeforeActions(const QImage& page, QSizeF points, const std::vector<model::PrintActionConfig>& actions,
                            const std::filesystem::path& watermarks) {
    const auto ordered = model::actionsInRunOrder(actions, true);
    if (ordered.empty()) return page;
    QImage current = page;
    // The order shows in the result: a watermark placed before a region move is moved with the
    // region, one placed after it stays where it is.
    for (const auto& action : ordered) {
        if (action.type == "pdfRegion") {
            current = previewRegionMoves(current, model::movingRegions(action));
        } else if (action.type == "watermark") {
            current = previewWatermark(current, points, action, watermarks);
        }
    }
    return current;
}

QImage previewBeforeActions(const QImage& page, QSizeF points, const QList<PrintAction*>& actions,
                            const std::filesystem::path& watermarks) {
    std::vector<model::PrintActionConfig> configs;
    for (const PrintAction* action : actions) configs.push_back(actionConfig(*action));
    return previewBeforeActions(page, points, configs, watermarks);
}

} // namespace brevanto::utility
