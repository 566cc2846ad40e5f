#pragma once

#include <QImage>
#include <QWidget>

// The picture of a playing movie, filling its parent (the player's video frame) and
// stretched to it; without a picture the frame beneath shows.
class VideoPicture : public QWidget {
    Q_OBJECT
public:
    explicit VideoPicture(QWidget* frame);
    // Fills frame, and follows its size from then on.
    void PlaceIn(QWidget* frame);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage m_picture;
};
