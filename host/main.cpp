// Kalemba: one window showing the embedded front end, with the host's services and commands.
#include "app.h"

int main() { return kalemba::run_application(kalemba::build_config()); }
