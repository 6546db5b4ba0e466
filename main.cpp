/*
 * Registers RunPropertySheet as the main sheet runner, then runs the application.
 */
#include "gui/CORVPropSheet.h"
#include "gui/CZQProfDlApp.h"

int main(int argc, char** argv) {
    orv::SetMainSheetRunner(&orv::RunPropertySheet);
    return orv::RunApplication(argc, argv);
}
