#pragma once
// A picture of the staff register: a person's photo or ID-card image drawn
// as large as the control holds it in its own proportions, centred, or the
// placeholder "tx\photo.png" for a missing image (also for bytes that are no
// picture it can decode). The control keeps one width whatever it shows, so
// the list beside it neither widens nor narrows.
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

    // The size the image is drawn at.
    QSize shownSize() const { return pixmap().size(); }

    // The width of every picture of the register.
    static constexpr int PaneWidth = 150;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPixmap(const QPixmap &pixmap);
    // Draws the image held at the control's present size.
    void fit();

    bool m_placeholder = true;
    QSize m_size;
    QPixmap m_source;
};

} // namespace registers
