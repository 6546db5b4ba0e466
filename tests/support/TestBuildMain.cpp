// orvanta-testbuild: the program with its test hooks, for the end-to-end tests. Modal windows
// go to the log named by ORVANTA_MODAL_LOG and the window is driven by the script named by
// ORVANTA_TEST_SCRIPT (support/TestDriver.h). The program users install reads neither.
#include "gui/CORVPropSheet.h"
#include "gui/CZQProfDlApp.h"
#include "support/ModalLog.h"
#include "support/TestDriver.h"

int main(int argc, char** argv) {
    orv::SetMainSheetRunner(&orv::RunPropertySheet);
    return orv::RunApplication(argc, argv, [] {
        orv::test::InstallModalLogFromEnvironment();
        orv::StartTestDriverFromEnvironment();
    });
}
