/*
 * Draws a progress bar with a gradient fill. Colours are stored as BGR integers and converted for
 * painting. The filled width follows the percentage of pos within the range, and the percentage
 * can be drawn centred over the bar.
 */
#include "widgets/gradient_progress_ctrl.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace lp {

namespace {
// The low byte is red, so 0x0000FF paints red.
QColor FromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
}  // namespace

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(12);
}

void CGradientProgressCtrl::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    update();
}

void CGradientProgressCtrl::SetPos(int pos) {
    pos_ = pos;
    update();
}

int CGradientProgressCtrl::Percent() const {
    // With an empty or inverted range, the bar reads 100 once pos passes lower and 0 otherwise.
    if (upper_ <= lower_) return pos_ > lower_ ? 100 : 0;
    // The 64-bit product keeps (pos - lower) * 100 from overflowing. For example, range 0..250
    // with pos 100 gives 40.
    const long long p = (static_cast<long long>(pos_) - lower_) * 100 / (static_cast<long long>(upper_) - lower_);
    return static_cast<int>(std::clamp<long long>(p, 0, 100));
}

void CGradientProgressCtrl::SetStartColor(uint32_t bgr) { start_ = bgr; update(); }
void CGradientProgressCtrl::SetEndColor(uint32_t bgr) { end_ = bgr; update(); }
void CGradientProgressCtrl::SetBkColor(uint32_t bgr) { bk_ = bgr; update(); }
void CGradientProgressCtrl::SetTextColor(uint32_t bgr) { text_ = bgr; update(); }
void CGradientProgressCtrl::ShowPercent(bool show) { show_percent_ = show; update(); }

uint32_t CGradientProgressCtrl::ColourAt(double share) const {
    // Each channel is blended linearly and rounded. With start 0x0000FF and end 0x00FF00 at share
    // 0.5, both channels are 128, giving 0x008080.
    share = std::clamp(share, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int a = (start_ >> shift) & 0xFF, b = (end_ >> shift) & 0xFF;
        out |= static_cast<uint32_t>(a + (b - a) * share + 0.5) << shift;
    }
    return out;
}

void CGradientProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, FromBgr(bk_));
    // The gradient spans the whole bar; the filled part shows as much of it as the progress reached.
    const int filled = all.width() * Percent() / 100;
    // The width is truncated twice, as percent and as pixels. For example, 520 pixels at 40
    // percent gives 208.
    if (filled > 0) {
        QLinearGradient g(all.topLeft(), all.topRight());
        g.setColorAt(0, FromBgr(start_));
        g.setColorAt(1, FromBgr(end_));
        p.fillRect(QRect(all.left(), all.top(), filled, all.height()), g);
    }
    if (show_percent_) {
        p.setPen(FromBgr(text_));
        p.drawText(all, Qt::AlignCenter, QString("%1%").arg(Percent()));
    }
}

}  // namespace lp
