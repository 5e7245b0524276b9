[TOOLS]
"compiler"
