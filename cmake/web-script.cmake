# Writes the page's script of the module, morvel.js: the package's
# WebAssembly side (node/wasm.mjs, its `export` words taken out) as the body
# of one function, morvelWasm(), and the module itself as base64. It is a
# classic script, not a module, so that the page works opened from disk
# (file://), where a browser loads no module and fetches no file; the page
# gives the function's source to its worker the same way.
#   cmake -DSOURCE=node/wasm.mjs -DWASM=morvel.wasm -DOUTPUT=web/morvel.js -P cmake/web-script.cmake
file(READ ${SOURCE} source)
string(REGEX REPLACE "\nexport (const|function) " "\n\\1 " source "${source}")
file(READ ${WASM} hex HEX)

# base64 of the hexadecimal digits, three bytes (six digits) at a time.
set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
string(LENGTH "${hex}" digits)
set(encoded "")
set(line "")
set(at 0)
while(at LESS digits)
  string(SUBSTRING "${hex}" ${at} 6 group)
  string(LENGTH "${group}" width)
  string(SUBSTRING "${group}000000" 0 6 padded)
  math(EXPR value "0x${padded}")
  math(EXPR a "(${value} >> 18) & 63")
  math(EXPR b "(${value} >> 12) & 63")
  math(EXPR c "(${value} >> 6) & 63")
  math(EXPR d "${value} & 63")
  string(SUBSTRING "${alphabet}" ${a} 1 a)
  string(SUBSTRING "${alphabet}" ${b} 1 b)
  string(SUBSTRING "${alphabet}" ${c} 1 c)
  string(SUBSTRING "${alphabet}" ${d} 1 d)
  if(width EQUAL 2)
    string(APPEND line "${a}${b}==")
  elseif(width EQUAL 4)
    string(APPEND line "${a}${b}${c}=")
  else()
    string(APPEND line "${a}${b}${c}${d}")
  endif()
  math(EXPR at "${at} + 6")
endwhile()

file(WRITE ${OUTPUT} "// morvel.js: written by cmake/web-script.cmake from node/wasm.mjs and morvel.wasm; edit those.
'use strict';
function morvelWasm() {
${source}
return { STYLES, bind, everyStyle, pieces };
}
const morvelModuleBase64 = '${line}';
")
