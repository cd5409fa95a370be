// Renders the window, woken as at start-up, into the PNG file named on the
// command line. Run it on Qt's offscreen platform (scripts/screenshot.sh).

#include "ControlPanel.h"
#include "SinewaveController.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    std::vector<std::string> problems;
    const auto panel = ControlPanel::load(problems);
    if (!panel) return 1;
    panel->controller().awakeFromNib();
    QApplication::processEvents();
    return panel->window().grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
