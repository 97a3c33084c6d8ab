#pragma once
// The app's widget style: Fusion, whose palettes the appearances are made
// for, with push buttons given the side room the desktops' own styles give
// them. Fusion sets a button's title about 5 px from its edge, so a long title
// ("Genehmigen und drucken", "Jetzt versuchen") almost touches the edge, and
// a menu button's title runs into its arrow. A tool button with a title that
// opens a menu ("Fill From a Provider") shows its arrow after the title, on
// the title's line, where Fusion tucks it into the button's lower corner.
#include <QProxyStyle>

namespace brevanto::utility {

class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The room added on each side of a push button's title.
    static constexpr int extraButtonRoom = 6;

    AppStyle();
    // Makes the style the application's; it owns it from then on.
    static void install();

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    // The side of a titled menu tool button's arrow and the room it takes
    // after the title; 0 for any other button.
    int menuArrowSide(const QStyleOption* option, const QWidget* widget) const;
    int menuArrowRoom(const QStyleOption* option, const QWidget* widget) const;
};

} // namespace brevanto::utility
