#pragma once
// The help topic the Help window shows: "start" (the first topic) at start,
// "shortcuts" for the table of keyboard shortcuts.
#include <QObject>
#include <QString>

namespace brevanto::utility {

class HelpRouter : public QObject {
    Q_OBJECT
public:
    static inline const QString startTopic = QStringLiteral("start");
    static inline const QString shortcutsTopic = QStringLiteral("shortcuts");

    static HelpRouter& shared();
    explicit HelpRouter(QObject* parent = nullptr) : QObject(parent) {}

    const QString& topic() const { return topic_; }
    void setTopic(const QString& topic);

Q_SIGNALS:
    void topicChanged(const QString& topic);

private:
    QString topic_ = startTopic;
};

} // namespace brevanto::utility
