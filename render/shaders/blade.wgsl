// A grass blade as the bake sees it: everything about a blade that reads the bake uniforms.
