#pragma once
// The content of the Help window: the topic that HelpRouter names. The topics
// themselves are still to come: for now an empty area that follows the router.
#include <QString>
#include <QWidget>

namespace brevanto::utility {

class HelpRouter;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(HelpRouter& router, QString searchText, QWidget* parent = nullptr);
    const QString& topic() const { return topic_; }
    const QString& searchText() const { return searchText_; }

private:
    QString topic_;
    QString searchText_;
};

} // namespace brevanto::utility
