// Text messages, LEDs, pictures, decorations and canvases: nothing here
// takes operator input.
#include "platform/ui/qt/control_kinds.h"
#include "platform/ui/qt/graph_painter.h"
#include "platform/ui/qt/led.h"
#include "platform/ui/qt/panel_view.h"
#include "platform/ui/qt/picture_art.h"
#include "platform/ui/qt/text_format.h"

#include <QFrame>
#include <QLabel>

namespace ui::qt {

namespace {

class TextMessageView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    LabelPlace labelPlace() const override { return LabelPlace::None; }
    QWidget *build(QWidget *canvas) override
    {
        text_ = new QLabel(canvas);
        text_->setAttribute(Qt::WA_TransparentForMouseEvents);
        text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return text_;
    }
    void showLook(const Control &c) override
    {
        QPalette pal = text_->palette();
        setEnabledTextColor(pal, QPalette::WindowText, rgbColor(c.textColor));
        // Transparent on the panel unless given a colour of its own.
        const Panel *p = model().panel(panel());
        const bool own = p && c.textBgColor != p->backColor;
        pal.setColor(QPalette::Window, rgbColor(c.textBgColor));
        text_->setAutoFillBackground(own);
        text_->setPalette(pal);
        QFont f = text_->font();
        f.setBold(c.bold);
        text_->setFont(f);
    }
    void showValue(const Control &c) override
    {
        // A text message's text is its value; the label is only its start.
        text_->setText(fromUtf8(c.text.empty() ? c.label : c.text));
    }

private:
    QLabel *text_ = nullptr;
};

class LedView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    LabelPlace labelPlace() const override { return LabelPlace::Right; }
    QWidget *build(QWidget *canvas) override { return led_ = new Led(canvas); }
    void showLook(const Control &) override {}
    void showValue(const Control &c) override
    {
        led_->setState(c.number != 0.0, rgbColor(c.onColor), rgbColor(c.offColor));
    }

private:
    Led *led_ = nullptr;
};

class PictureView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        art_ = new PictureArt(canvas);
        art_->setAttribute(Qt::WA_TransparentForMouseEvents);
        return art_;
    }
    void showLook(const Control &) override {}
    void showValue(const Control &c) override { art_->setImageName(fromUtf8(c.image.empty() ? c.constant : c.image)); }

private:
    PictureArt *art_ = nullptr;
};

// A frame; an opaque one is a lid in the panel's colour over whatever lies
// behind it, and takes the clicks meant for what it hides.
class DecorationView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    LabelPlace labelPlace() const override { return LabelPlace::None; }
    QWidget *build(QWidget *canvas) override { return frame_ = new QFrame(canvas); }
    void showLook(const Control &c) override
    {
        frame_->setAttribute(Qt::WA_TransparentForMouseEvents, !c.opaque);
        frame_->setAutoFillBackground(c.opaque);
        if (c.opaque) {
            QPalette pal = frame_->palette();
            pal.setColor(QPalette::Window, rgbColor(c.textBgColor));
            frame_->setPalette(pal);
            frame_->setFrameStyle(QFrame::Panel | QFrame::Raised);
        } else {
            frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
        }
        frame_->setLineWidth(1);
    }
    void showValue(const Control &) override {}

private:
    QFrame *frame_ = nullptr;
};

class CanvasView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    LabelPlace labelPlace() const override { return LabelPlace::None; }
    QWidget *build(QWidget *canvas) override
    {
        frame_ = new QFrame(canvas);
        frame_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        return frame_;
    }
    void showLook(const Control &) override {}
    void showValue(const Control &) override {}

private:
    QFrame *frame_ = nullptr;
};

// Paints the graph the model holds; a new plot repaints it.
class GraphArea : public QFrame {
public:
    explicit GraphArea(QWidget *parent) : QFrame(parent) {}
    Graph graph;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintGraph(painter, QRectF(rect()).adjusted(1, 1, -1, -1), graph);
    }
};

class GraphView : public ControlView {
public:
    using ControlView::ControlView;

protected:
    QWidget *build(QWidget *canvas) override
    {
        area_ = new GraphArea(canvas);
        area_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        return area_;
    }
    void showLook(const Control &) override {}
    void showValue(const Control &c) override
    {
        area_->graph = c.graph;
        area_->update();
    }

private:
    GraphArea *area_ = nullptr;
};

} // namespace

std::unique_ptr<ControlView> makeGraphView(PanelView &owner, const Control &c)
{
    return std::make_unique<GraphView>(owner, c);
}

std::unique_ptr<ControlView> makeTextMessageView(PanelView &owner, const Control &c)
{
    return std::make_unique<TextMessageView>(owner, c);
}

std::unique_ptr<ControlView> makeLedView(PanelView &owner, const Control &c)
{
    return std::make_unique<LedView>(owner, c);
}

std::unique_ptr<ControlView> makePictureView(PanelView &owner, const Control &c)
{
    return std::make_unique<PictureView>(owner, c);
}

std::unique_ptr<ControlView> makeDecorationView(PanelView &owner, const Control &c)
{
    return std::make_unique<DecorationView>(owner, c);
}

std::unique_ptr<ControlView> makeCanvasView(PanelView &owner, const Control &c)
{
    return std::make_unique<CanvasView>(owner, c);
}

} // namespace ui::qt
