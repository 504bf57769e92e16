#pragma once
// A picture of the staff register: a person's photo or ID-card image drawn
// stretched to the control, or the placeholder "tx\photo.png" for a missing
// image (also for bytes that are no picture it can decode).
#include <QByteArray>
#include <QLabel>

namespace registers {

class StaffPicture : public QLabel {
    Q_OBJECT
public:
    explicit StaffPicture(QWidget *parent = nullptr);

    void showPlaceholder();
    // The image held in `bytes`; the placeholder when there is none.
    void showBytes(const QByteArray &bytes);
    // The picture file at `path`, shown by its path.
    void showFile(const QString &path);

    // True while the placeholder is shown.
    bool isPlaceholder() const { return m_placeholder; }
    // The natural size of the image shown (the placeholder's drawn size).
    QSize imageSize() const { return m_size; }

    QSize sizeHint() const override;

private:
    void showPixmap(const QPixmap &pixmap);

    bool m_placeholder = true;
    QSize m_size;
};

} // namespace registers
