#include "app/CZQProfDlApp.h"
#include "shell/CORVPropSheet.h"

int main(int argc, char** argv) {
    orv::SetMainSheetRunner(&orv::RunPropertySheet);
    return orv::RunApplication(argc, argv);
}
