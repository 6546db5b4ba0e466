#include "app/CZQProfDlApp.h"

#include <QApplication>

namespace orv {

int RunApplication(int argc, char** argv) {
    QApplication qapp(argc, argv);
    return 0;
}

}  // namespace orv
