// A progress bar filled with a colour gradient, with its percentage written over it. Colours are
// given as 0x00BBGGRR values, as the station's other colour settings are.
#pragma once

#include <QWidget>

#include <cstdint>

namespace lp {

class CGradientProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CGradientProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    int lower() const { return lower_; }
    int upper() const { return upper_; }
    // Filled share in percent, 0-100 (a position past the range counts as full).
    int Percent() const;

    void SetStartColor(uint32_t bgr);
    void SetEndColor(uint32_t bgr);
    void SetBkColor(uint32_t bgr);
    void SetTextColor(uint32_t bgr);
    void ShowPercent(bool show);
    bool percent_shown() const { return show_percent_; }
    // The colour drawn at a share (0.0-1.0) of the gradient, as 0x00BBGGRR.
    uint32_t ColourAt(double share) const;
    uint32_t background() const { return bk_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int lower_ = 0, upper_ = 100, pos_ = 0;
    uint32_t start_ = 0x0000FF, end_ = 0x00FF00, bk_ = 0xD30070, text_ = 0;
    bool show_percent_ = true;
};

}  // namespace lp
