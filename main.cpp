#include "gui/CZQProfDlApp.h"
#include "gui/CORVPropSheet.h"

int main(int argc, char** argv) {
    orv::SetMainSheetRunner(&orv::RunPropertySheet);
    return orv::RunApplication(argc, argv);
}
