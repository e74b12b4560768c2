// placeholder: implemented in a later step
#include "host/mex_host.h"

void mexFunction(int, mxArray*[], int, const mxArray*[]) {
  mexErrMsgTxt("not built yet");
}
