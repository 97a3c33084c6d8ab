#pragma once
// The root around each window's content. It builds the content, gives it the
// chosen language's locale, and builds it afresh whenever the interface
// language changes, so every translated text is looked up again without a
// restart. The rebuild is queued: it runs after the change has reached the
// translator, and never inside the content's own event handling.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace brevanto::utility {

class LanguageSetting;

class LocalisedRoot : public QWidget {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*()>;

    explicit LocalisedRoot(ContentFactory content, QWidget* parent = nullptr);
    LocalisedRoot(LanguageSetting& setting, ContentFactory content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

Q_SIGNALS:
    // A new content is in place.
    void rebuilt();

private:
    void scheduleRebuild();
    void rebuild();

    LanguageSetting& setting_;
    ContentFactory factory_;
    QPointer<QWidget> content_;
    bool rebuildPending_ = false;
};

} // namespace brevanto::utility
