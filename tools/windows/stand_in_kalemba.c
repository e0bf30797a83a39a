/* A stand-in for kalemba.exe, for packaging and update tests before the window exists (test code
   only): it holds its version and the update public key as the program does, and does nothing. */
#include <stdio.h>

const char kalemba_version[] = "kalemba " KALEMBA_VERSION;
const char kalemba_update_public_key[] = KALEMBA_UPDATE_PUBKEY;

int main(void) {
  printf("%s\n", kalemba_version);
  return 0;
}
