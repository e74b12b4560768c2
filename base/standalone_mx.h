// A small MX/MEX layer of the toolbox's own, written from what the documented
// interface must do, so that the core and the gateways run outside a host.
// Only the subset the plug-ins use is provided. mexErrMsgTxt throws
// MexError, which derives from std::exception as Octave's error does, so a
// gateway that swallows standard exceptions misbehaves here just as it
// would in Octave.
#ifndef ZEL_BASE_STANDALONE_MX_H
#define ZEL_BASE_STANDALONE_MX_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

typedef int64_t mwSize;
typedef int64_t mwIndex;
typedef int64_t mwSignedIndex;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

struct mxArray_tag;
typedef struct mxArray_tag mxArray;

// The error mexErrMsgTxt raises: it ends the plug-in call.
class MexError : public std::exception {
 public:
  explicit MexError(const char* text) : text_(text ? text : "") {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

extern "C" {
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
const char* mexVersion();
}

// Creation and destruction.
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId,
                               mxComplexity complexity);
// Its values are unspecified until written; creating it touches none of
// its memory.
mxArray* mxCreateUninitNumericMatrix(mwSize m, mwSize n, mxClassID classId,
                                     mxComplexity complexity);
mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity);
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
// A 1-by-n row of characters (one 16-bit unit per byte of the text).
mxArray* mxCreateString(const char* text);
mxArray* mxDuplicateArray(const mxArray* array);
void mxDestroyArray(mxArray* array);

// Shape and class.
size_t mxGetM(const mxArray* array);
size_t mxGetN(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
mwSize mxGetNumberOfDimensions(const mxArray* array);
const mwSize* mxGetDimensions(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
bool mxIsCell(const mxArray* array);
bool mxIsChar(const mxArray* array);
bool mxIsEmpty(const mxArray* array);

// Data.
double* mxGetPr(const mxArray* array);
double* mxGetPi(const mxArray* array);
void* mxGetData(const mxArray* array);
double mxGetScalar(const mxArray* array);
mwIndex* mxGetIr(const mxArray* array);
mwIndex* mxGetJc(const mxArray* array);
mwSize mxGetNzmax(const mxArray* array);
mxArray* mxGetCell(const mxArray* array, mwIndex index);
// The characters of a char array as a NUL-ended text in `buffer` of
// `length` bytes: 0, or 1 when it is no char array or does not fit (the
// text is then cut short, still NUL-ended).
int mxGetString(const mxArray* array, char* buffer, mwSize length);
void mxSetCell(mxArray* array, mwIndex index, mxArray* value);

// Memory and errors.
void* mxCalloc(size_t count, size_t size);
void mxFree(void* pointer);
[[noreturn]] void mexErrMsgTxt(const char* text);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* text, ...);

#endif
